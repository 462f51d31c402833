// Weighted least-squares fit. See fit_model.h for the contract and where the results depart
// from the plain textbook sums (and why).
#include "engine/fit_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "catalogue/base_funcs.h"
#include "catalogue/walked_text.h"
#include "data/drawn_name.h"
#include "engine/design_products.h"
#include "engine/fit_kernel.h"
#include "engine/linalg.h"
#include "engine/thread_pool.h"

namespace velmora {

namespace {

inline std::size_t U(int32_t v) { return static_cast<std::size_t>(v); }

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// The linear-algebra work areas of the fits on this thread (FitModel runs on the UI thread only;
// thread_local keeps it correct should a test or tool fit on another thread). nothing is
// allocated per fit once the sizes have been reached.
LinalgWorkspace& FitWorkspace() {
    thread_local LinalgWorkspace ws;
    return ws;
}

// the extended value rounded half-to-even into 64 bits, then clamped into int32.
// NaN gives 0.
int32_t RoundDegreesOfFreedom(Real v) {
    if (std::isnan(v)) return 0;
    const Real r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
    constexpr Real lo = static_cast<Real>(std::numeric_limits<int32_t>::min());
    constexpr Real hi = static_cast<Real>(std::numeric_limits<int32_t>::max());
    if (r <= lo) return std::numeric_limits<int32_t>::min();
    if (r >= hi) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(static_cast<int64_t>(r));
}

int32_t ClampToInt32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

}  // namespace

void FitModel(Session& s, bool WithAnova, bool Solve, ThreadPool* pool) {
    DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    FitStatistics& st = s.Stats;
    const int32_t P = m.CoefCount;
    const int32_t fc = m.FirstCoef;
    const int32_t N = d.ObsCount;
    const int32_t n = d.TrainCount;
    const RealVec& Y = d.YValues;
    const RealVec& W = d.Weights;

    // Steps 1-3: solve the normal equations (centred with a0, see engine/linalg.h).
    if (Solve) {
        SizeFitMatrices(s);
        LinalgWorkspace& ws = FitWorkspace();
        RealVec& mean = ws.Shift;
        if (mean.size() < U(P + 1)) mean.resize(U(P + 1));
        Real meanY = 0;
        auto means = [&] {
            if (fc == 1)
                WeightedColumnMeans(m.DesignX, Y, P, n, W, mean, meanY, m.NormalMatrix, m.XtWY,
                                    pool);
            else
                std::fill(mean.begin(), mean.begin() + P + 1, 0.0L);
        };
        if (pool && WorthFormingOnPool(n, P)) {
            // A large model is often fitted again unchanged (listed, then refreshed, then loaded
            // from the list): its products are kept, and they serve its VIFs and sensitivities.
            const uint64_t fingerprint = DesignFingerprint(s, pool);
            if (!RestoreKeptProducts(s, fingerprint, m.NormalMatrix, m.XtWY, mean, meanY)) {
                means();
                ShiftedProductsOnPool(m.DesignX, Y, mean, meanY, m.NormalMatrix, m.XtWY, P, n, fc,
                                      W, *pool);
                KeepProducts(s, fingerprint, m.NormalMatrix, m.XtWY, mean, meanY);
            }
        } else {
            means();
            ShiftedProducts(m.DesignX, Y, mean, meanY, m.NormalMatrix, m.XtWY, P, n, fc, W, ws);
            s.Products.valid = false;  // the design has most likely changed since
        }
        m.AliasedCount =
            SolveNormalEquations(m.NormalMatrix, m.XtWY, mean, meanY, m.Coef, P, fc,
                                 m.CoefCount == 2 && fc == 2, m.CoefDim, ws, m.Aliased);
    }

    // Step 4: smallest coefficient magnitude.
    st.MinAbsCoef = SmallestCoefMagnitude(m.Coef.data(), fc, P);

    // Step 5: predictions of every row (with the SSE of the training rows, step 6), smallest and
    // largest y.
    if (st.YPredicted.size() < U(N + 1)) st.YPredicted.resize(U(N + 1));
    Real* yp = st.YPredicted.data();
    const Real* coef = m.Coef.data();
    Real sse = 0;
    // Each row's prediction is its own: a large design is predicted in ranges of rows, and its
    // SSE summed afterwards; otherwise in the same pass.
    const int64_t work = static_cast<int64_t>(N) * (P - fc + 1);
    if (pool && pool->WorkerSlots() > 1 && work >= kWorthAPoolBatch) {
        ForEachRange(pool, work, 1, N, [&](int32_t lo, int32_t hi) {
            PredictRows(m.DesignX, coef, fc, P, lo, hi, yp);
        });
        sse = WeightedSSE(Y.data(), W.data(), yp, n);
    } else {
        sse = PredictRowsSSE(m.DesignX, coef, fc, P, n, Y.data(), W.data(), yp);
        PredictRows(m.DesignX, coef, fc, P, n + 1, N, yp);
    }
    {
        double yMin = static_cast<double>(Y[1]);
        double yMax = yMin;
        for (int32_t i = 1; i <= N; ++i) {
            const Real y = Y[U(i)];
            if (y > static_cast<Real>(yMax)) yMax = static_cast<double>(y);
            if (y < static_cast<Real>(yMin)) yMin = static_cast<double>(y);
        }
        st.YMin = yMin;
        st.YMax = yMax;
    }

    // Step 6: training sums, ascending rows, from 0.
    Real sumWY2 = 0, sumWY = 0, meanRes = 0, sumW = 0, sumWYhat = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const Real w = W[U(i)], y = Y[U(i)], yh = yp[i];
        const Real r = y - yh;
        sumWY2 = sumWY2 + w * (y * y);
        sumWY = sumWY + w * y;
        meanRes = meanRes + w * r;
        sumWYhat = sumWYhat + w * yh;
        sumW = sumW + w;
    }
    st.SSE = sse;
    st.SumWY2 = sumWY2;
    st.SumWY = sumWY;
    st.SumW = sumW;

    // centred (two-pass) sums of y and ŷ about their weighted means. The means get one
    // correction pass (x̄ + Σw(x − x̄)/Σw), which makes a constant column centre to exactly 0.
    // SumW = 0 makes the means NaN, and with them the centred sums.
    Real cyy, chh, cyh;
    {
        Real my = sumWY / sumW, mh = sumWYhat / sumW;
        Real dy = 0, dh = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const Real w = W[U(i)];
            dy = dy + w * (Y[U(i)] - my);
            dh = dh + w * (yp[i] - mh);
        }
        my = my + dy / sumW;
        mh = mh + dh / sumW;
        cyy = 0;
        chh = 0;
        cyh = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const Real w = W[U(i)];
            const Real a = Y[U(i)] - my, b = yp[i] - mh;
            cyy = cyy + w * (a * a);
            chh = chh + w * (b * b);
            cyh = cyh + w * (a * b);
        }
    }

    // Step 7 (NaN when the guard fails).
    if (sumW > 0 && sse >= 0) {
        st.RMSE = SqrtViaDouble(sse / sumW);
        st.RRMSE = (st.RMSE * 100) / (sumWYhat / sumW);
    } else {
        st.RMSE = kNaN;
        st.RRMSE = kNaN;
    }

    // Step 8. The reference radicand (Syy·Σw − Sy²)(Sŷŷ·Σw − Sŷ²) is Σw²·Cyy·Cŷŷ and its numerator
    // Σw·Cyŷ; the common factor Σw cancels, so D := Cyy·Cŷŷ with the same guard D > 0.
    if (sumW != 0)
        st.MeanResidual = meanRes / sumW;
    else
        st.MeanResidual = meanRes;
    {
        const Real D = cyy * chh;
        st.PearsonR = (D > 0) ? cyh / SqrtViaDouble(D) : 0;
    }

    // Step 9: test set.
    st.TestRMSE = 0;
    st.SumWTest = 0;
    if (s.Settings.TestSetMode) {
        Real sseTest = 0, sumWTest = 0;
        for (int32_t i = n + 1; i <= N; ++i) {
            const Real w = W[U(i)];
            const Real r = Y[U(i)] - yp[i];
            sseTest = sseTest + w * (r * r);
            sumWTest = sumWTest + w;
        }
        st.SSETest = sseTest;
        st.SumWTest = sumWTest;
        if (sumWTest > 0 && sseTest >= 0) st.TestRMSE = SqrtViaDouble(sseTest / sumWTest);
        st.TestDataRatio = (st.RMSE != 0) ? st.TestRMSE / st.RMSE : 0;
    }

    // Step 10: ANOVA.
    if (WithAnova) {
        // 10.1 / 10.2 (SST with a0 is the centred sum; NaN for failed guards).
        Real sst;
        if (fc == 1) {
            st.MeanCorrection = (sumW != 0) ? (sumWY * sumWY) / sumW : kNaN;
            sst = cyy;
        } else {
            st.MeanCorrection = 0;
            sst = sumWY2;
        }
        st.SST = sst;
        st.SSR = sst - sse;
        st.RSquare = (sst != 0) ? st.SSR / sst : kNaN;
        if (st.RSquare < 0) st.RSquare = 0;
        // 10.3 — an aliased term takes no degree of freedom: the statistics are those of the
        // model without it.
        const int32_t aliased = m.AliasedCount;
        const Real x = (sumW - 1) - static_cast<Real>(P - fc - aliased);
        st.StdErrorSE = (x > 0 && sse >= 0) ? SqrtViaDouble(sse / x) : kNaN;
        // 10.4
        st.DfTotal = RoundDegreesOfFreedom(sumW - 1 + static_cast<Real>(fc - 1));
        st.DfRegression = P - 1 - aliased;
        st.DfError = ClampToInt32(static_cast<int64_t>(st.DfTotal) - st.DfRegression);
        // 10.5
        if (st.RSquare == 0) {
            st.AdjRSquare = 0;
        } else {
            const Real E =
                sumW - static_cast<Real>(P - 1 - aliased) - 1 + static_cast<Real>(fc - 1);
            st.AdjRSquare = (E > 0) ? 1 - (1 - st.RSquare) * (sumW - 1) / E : kNaN;
        }
        // 10.6 — no degrees of freedom left, or a negative mean square or F, has no value.
        st.MSR = (st.DfRegression > 0) ? st.SSR / static_cast<Real>(st.DfRegression) : kNaN;
        st.MSE = (st.DfError > 0 && sse >= 0) ? sse / static_cast<Real>(st.DfError) : kNaN;
        // An exact fit has MSE = 0: its F is infinite when the regression explains anything.
        if (st.MSE != 0)
            st.FComputed = st.MSR / st.MSE;
        else
            st.FComputed = st.MSR > 0 ? std::numeric_limits<Real>::infinity() : kNaN;
        if (st.FComputed < 0) st.FComputed = kNaN;
    }

    // Step 11: the formula as the window draws it; copies make the whole one from the model.
    m.ModelFormula = ModelFormulaText(s, kDrawnNameChars);
}

namespace {

// Walks the current model's text as ModelFormulaText writes it: `piece` takes each fixed piece
// (the Y name first, then the coefficient symbols and factor separators), `factor` each factor as
// its code and column name. Either returns true to stop the walk. Sets TextVarMin as it goes.
template <class Piece, class Factor>
void WalkModelFormula(Session& s, Piece piece, Factor factor) {
    CurrentModel& m = s.Model;
    const DataSet& d = s.Data;
    if (piece(std::string_view(d.YName), true)) return;
    if (piece((m.FirstCoef == 1) ? " = a0 " : " = ", false)) return;
    for (int32_t k = 2; k <= m.CoefCount; ++k) {
        if (piece((k == 2 && m.FirstCoef == 2) ? " a" : " + a", false)) return;
        if (piece(std::to_string(k - 1), false)) return;
        if (U(k) >= m.TermVars.rows()) continue;
        const int32_t factors = m.TermVars(U(k), 0);
        for (int32_t j = 1; j <= factors && U(j + 1) < m.TermVars.cols(); ++j) {
            const int32_t c = m.TermVars(U(k), U(j + 1));
            const int32_t code = U(k) < m.TermFuncs.rows() && U(j) < m.TermFuncs.cols()
                                     ? m.TermFuncs(U(k), U(j))
                                     : 0;
            const bool colOk = c >= 0 && c <= kMaxColumns;
            m.TextVarMin = colOk ? d.ColMin[U(c)] : 0;
            if (piece(" \u00B7 ", false)) return;
            static const std::string none;
            if (factor(code, colOk ? d.ColumnNames[U(c)] : none)) return;
        }
    }
}

}  // namespace

std::string ModelFormulaText(Session& s, size_t nameChars) {
    return DrawnWalkedText(s, nameChars, [&](auto piece, auto factor) {
        WalkModelFormula(s, piece, factor);
    });
}

void WriteModelFormulaText(Session& s, TextSink& out) {
    WriteWalkedText(s, out, [&](auto piece, auto factor) { WalkModelFormula(s, piece, factor); });
}

size_t ModelFormulaTextBytes(Session& s) {
    return WalkedTextBytes(s, [&](auto piece, auto factor) { WalkModelFormula(s, piece, factor); });
}

void SizeFitMatrices(Session& s) {
    CurrentModel& m = s.Model;
    const std::size_t rows = static_cast<std::size_t>(s.Data.ObsCount) + 1;
    m.CoefDim = m.CoefCount + 1;
    const std::size_t dim = static_cast<std::size_t>(m.CoefDim);
    if (m.NormalMatrix.rows() != dim || m.NormalMatrix.cols() != dim)
        m.NormalMatrix.resizeKeep(dim, dim);
    if (m.DesignX.rows() != rows || m.DesignX.cols() != dim) m.DesignX.resizeKeep(rows, dim);
}

}  // namespace velmora
