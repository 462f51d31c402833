// fit <data options> [--term SPEC]... [--no-a0] [--alpha A]
// One model's fit with its full statistics, as JSON.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "data_options.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/normality.h"
#include "engine/sensitivity.h"
#include "engine/thread_pool.h"
#include "engine/vif.h"
#include "harness_util.h"

namespace velmora::bench {

namespace {

// Both tests on the training residuals; a test without a verdict gives nulls.
std::string NormalityJson(const Session& s) {
    // Residuals are y minus the prediction over training rows 1..n; both arrays are 1-based, hence
    // the i - 1. The max with 0 turns a negative count into an empty vector. The residuals are
    // sorted before the tests run.
    const int32_t n = s.Data.TrainCount;
    RealVec r(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 1; i <= n; ++i)
        r[static_cast<size_t>(i - 1)] = s.Data.YValues[i] - s.Stats.YPredicted[i];
    SortExt(r);
    const NormalityReport rep = TestNormality(r, s.Settings.Alpha);
    // This builds three keys from the prefix. With prefix "sw_" and stat "w" they are "sw_w",
    // "sw_p" and "sw_normal", and all three are null when the test gave no verdict.
    auto test = [](const NormalityTest& t, const char* stat, const char* prefix) {
        const std::string p = prefix;
        if (!t.hasVerdict)
            return "\"" + p + stat + "\":null,\"" + p + "p\":null,\"" + p + "normal\":null";
        return "\"" + p + stat + "\":" + RealJson(t.statistic) + ",\"" + p +
               "p\":" + RealJson(t.pValue) + ",\"" + p +
               "normal\":" + (t.normal ? "true" : "false");
    };
    // Gives a single object holding both tests, Shapiro-Wilk keys first, e.g.
    // {"sw_w":…,…,"ad_a2":…,…}.
    return "{" + test(rep.shapiroWilk, "w", "sw_") + "," + test(rep.andersonDarling, "a2", "ad_") +
           "}";
}

// Fits the model and works out its statistics in this order: fit, coefficient statistics, VIFs,
// then sensitivities. The result is printed as one JSON line.
int RunFit(std::span<const std::string> tokens) {
    ArgSpec spec{.valued = {"alpha"}, .repeatable = {"term"}, .flags = {"no-a0"}};
    AddDataOptions(spec);
    const Args args(tokens, spec);

    auto session = std::make_unique<Session>();
    Session& s = *session;
    // Alpha defaults to 0.05. The negated test also rejects NaN, and it rejects both 0 and 1.
    s.Settings.Alpha = static_cast<double>(args.Number("alpha", 0.05L));
    if (!(s.Settings.Alpha > 0 && s.Settings.Alpha < 1))
        throw HarnessError("--alpha must lie in (0, 1)");
    LoadData(s, args);
    const auto terms = args.Values("term");
    if (!terms.empty() || args.Flag("no-a0")) SetTerms(s, terms, args.Flag("no-a0"));

    FitModel(s, true, true);
    ComputeCoefStats(s);
    ThreadPool pool(s.Settings.ThreadCount);
    ComputeVIFs(s, pool);
    const int32_t P = s.Model.CoefCount;
    // Sensitivities are computed only for more than two coefficients; the sensitivity_rmse field
    // below prints null in every other case.
    if (P > 2) ComputeSensitivity(s);

    const FitStatistics& st = s.Stats;
    const int32_t first = s.Model.FirstCoef;
    // Gives one entry per coefficient from FirstCoef to P inclusive. With FirstCoef 1 and P 3,
    // that is three entries in index order.
    auto array = [&](auto value) {
        std::string out = "[";
        for (int32_t k = first; k <= P; ++k) {
            if (k > first) out += ",";
            out += value(k);
        }
        return out + "]";
    };
    auto per = [&](const std::array<Real, kMaxCoefs>& v) {
        return array([&](int32_t k) { return RealJson(v[static_cast<size_t>(k)]); });
    };
    // The formula whole, as a copy gives it (the fit keeps only the drawn one), written as it is
    // made; the other fields follow it.
    std::printf("{\"formula\":\"");
    // The formula goes straight to stdout between the two quote printfs. The other fields are
    // gathered in json and printed after it, which is why each field begins with a comma.
    JsonTextSink formula(stdout);
    WriteModelFormulaText(s, formula);
    formula.Finish();
    std::printf("\"");
    std::string json;
    auto field = [&](const char* name, const std::string& value) {
        json += ",\"" + std::string(name) + "\":" + value;
    };
    field("coef", per(s.Model.Coef));
    field("se", per(st.CoefSE));
    field("t", per(st.CoefT));
    field("p", per(st.CoefP));
    field("lower", per(st.CoefLower));
    field("upper", per(st.CoefUpper));
    // k == 1 is always null, and with P == 2 every entry is null.
    field("vif", array([&](int32_t k) {
              return k == 1 || P == 2 ? std::string("null") : RealJson(st.VIF[k]);
          }));
    field("vif_max", P == 2 ? std::string("null") : RealJson(st.VIFMax));
    field("sse", RealJson(st.SSE));
    field("rmse", RealJson(st.RMSE));
    field("rrmse", RealJson(st.RRMSE));
    field("r2", RealJson(st.RSquare));
    field("adj_r2", RealJson(st.AdjRSquare));
    field("pearson_r", RealJson(st.PearsonR));
    field("std_error", RealJson(st.StdErrorSE));
    field("f", RealJson(st.FComputed));
    field("f_p", RealJson(st.FPValue));
    field("df_regression", std::to_string(st.DfRegression));
    field("df_error", std::to_string(st.DfError));
    field("df_total", std::to_string(st.DfTotal));
    field("ssr", RealJson(st.SSR));
    field("sst", RealJson(st.SST));
    field("msr", RealJson(st.MSR));
    field("mse", RealJson(st.MSE));
    // Without a test set, both test fields are null, not numbers.
    field("test_rmse", s.Settings.TestSetMode ? RealJson(st.TestRMSE) : "null");
    field("test_data_ratio", s.Settings.TestSetMode ? RealJson(st.TestDataRatio) : "null");
    // Null for k == 1 and for P <= 2, to match the skip of ComputeSensitivity above.
    field("sensitivity_rmse", array([&](int32_t k) {
              return k == 1 || P <= 2 ? std::string("null")
                                      : RealJson(st.SARmse[static_cast<size_t>(k)]);
          }));
    field("most_significant_term", std::to_string(st.MostSignificantTerm));
    field("removal_candidate", std::to_string(st.RemovalCandidate));
    field("train_rows", std::to_string(s.Data.TrainCount));
    field("test_rows", std::to_string(s.Data.TestCount));
    field("normality", NormalityJson(s));
    // This closes the object that the first printf opened with "{\"formula\"".
    json += "}";
    std::printf("%s\n", json.c_str());
    return 0;
}

const VerbRegistration kRegistration(
    {"fit",
     "--data FILE --y NAME [--x NAMES] [--weights NAME] [--test-fraction F --test-last|"
     "--test-random --seed S] [--option K] [--term SPEC]... [--no-a0] [--alpha A] [--threads T]",
     RunFit});

}  // namespace

}  // namespace velmora::bench
