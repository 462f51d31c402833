#include "export/report_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../engine/engine_fixture.h"
#include "data/number_text.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/sensitivity.h"
#include "engine/vif.h"

namespace velmora {
namespace {

using engine_test::FillDataSet;
using engine_test::SetModel;

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// Ten training rows and three test rows. Two nearly collinear predictors (x1, x2) give large
// VIFs and insignificant coefficients; x3 is the most significant term.
const RealVec kX1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const RealVec kX2 = {2.1, 3.9, 6.2, 8.1, 9.8, 12.3, 13.9, 16.2, 18.1, 19.7, 22.4, 23.8, 26.1};
const RealVec kX3 = {5, 3, 6, 2, 7, 4, 8, 1, 9, 3, 4, 6, 2};
const RealVec kY = {4.2, 6.1, 9.3, 10.2, 13.8, 14.1, 17.9, 18.2, 21.7, 22.1, 25.3, 26.0, 29.4};

// y = a0 + a1·x1 + a2·x2 + a3·x3 fitted on rows 1..10 (rows 11..13 the test set), with
// everything ShowStatistics expects before it writes the report.
void fittedModel(Session& s, int32_t testCount = 3) {
    FillDataSet(s, {kX1, kX2, kX3}, kY, {}, testCount);
    SetModel(s, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, true);
    FitModel(s, true, true);
    ComputeCoefStats(s);
    ThreadPool pool(2);
    ComputeVIFs(s, pool);
    s.Stats.SARmse.resize(static_cast<size_t>(s.Model.CoefCount) + 1);
    ComputeSensitivity(s);
    s.List.ModelId = 7;
}

std::vector<std::string> row(const CellTexts& cells, int r) {
    return cells[static_cast<size_t>(r)];
}

// Reference values: R 4.x, on the training rows,
//   f <- lm(y ~ x1 + x2 + x3); s <- summary(f); anova(f); confint(f)
//   RMSE = sqrt(SSE / 10), RRMSE = 100 RMSE / mean(fitted(f)), Pearson = cor(y, fitted(f)),
//   TestRMSE = sqrt(mean((y[11:13] - predict(f, test))^2)),
//   VIF_j = 1 / (1 - R² of lm(x_j ~ other x)), SA_j = 100 (RMSE of the fit without x_j / RMSE - 1)
// printed with format(signif(v, 6), drop0trailing = TRUE) and sprintf("%.2f").
TEST(ReportCells, MatchesAnIndependentRegression) {
    Session s;
    fittedModel(s);
    const CellTexts cells = ReportCells(s);
    ASSERT_EQ(cells.size(), 4u + 14u);
    for (const auto& r : cells) ASSERT_EQ(r.size(), 10u);

    using Row = std::vector<std::string>;
    EXPECT_EQ(row(cells, 0), (Row{"id: 7, observations: ", "10", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(row(cells, 1), (Row{"R Square:", "0.996678", "", "Overfitting", "RMSE ", "Set size ",
                                  "", "", "", ""}));
    EXPECT_EQ(row(cells, 2),
              (Row{"Adj. R Square:", "0.995017", "", "Dataset", "0.342045", "10", "", "", "", ""}));
    EXPECT_EQ(row(cells, 3), (Row{"Pearson\u2019s R:", "0.998338", "", "Test set", "1.09909", "3",
                                  "", "", "", ""}));
    EXPECT_EQ(row(cells, 4), (Row{"Multiple R:", "0.998338", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(row(cells, 5), (Row{"Standard Error SE:", "0.441578", "",
                                  "Test/Dataset RMSE:", "3.21", "", "", "", "", ""}));
    EXPECT_EQ(row(cells, 6),
              (Row{"RRMSE [%]:", "2.48579", "excellent estimate", "", "", "", "", "", "", ""}));
    EXPECT_EQ(row(cells, 7), Row(10));
    EXPECT_EQ(row(cells, 8), (Row{"ANOVA", "df", "SS", "MS", "F computed", "p", "", "", "", ""}));
    EXPECT_EQ(row(cells, 9), (Row{"Regression", "3", "351.034", "117.011", "600.086", "8.00794E-8",
                                  "", "", "", ""}));
    EXPECT_EQ(row(cells, 10), (Row{"Errors", "6", "1.16995", "0.194991", "", "", "", "", "", ""}));
    EXPECT_EQ(row(cells, 11), (Row{"Total", "9", "352.204", "", "", "", "", "", "", ""}));
    EXPECT_EQ(row(cells, 12), Row(10));
    EXPECT_EQ(row(cells, 13),
              (Row{"y =", "Value of a", "Std Error", "t-Value", "P > |t|", "95% Lower Limits",
                   "95% Upper Limits", "VIF", "SA %", "Recommendations"}));
    EXPECT_EQ(row(cells, 14), (Row{"a0", "1.37477", "0.402154", "3.41852", "0.0141695", "0.390735",
                                   "2.35881", "", "", ""}));
    EXPECT_EQ(row(cells, 15),
              (Row{"a1 \u00B7 x1", "2.50683", "1.55095", "1.61633", "0.157151", "-1.28819",
                   "6.30186", "1017.73", "19.81", "suggested removal: P(|t|)>0.05, VIF>5"}));
    EXPECT_EQ(row(cells, 16),
              (Row{"a2 \u00B7 x2", "-0.241389", "0.780241", "-0.309377", "0.767497", "-2.15057",
                   "1.66779", "1016.99", "0.79", "suggested removal: P(|t|)>0.05, VIF>5"}));
    EXPECT_EQ(row(cells, 17), (Row{"a3 \u00B7 x3", "0.262533", "0.056035", "4.68517", "0.00337774",
                                   "0.125421", "0.399646", "1.02", "115.83", ""}));
}

TEST(ReportCells, UsesTheDecimalSeparatorEverywhere) {
    Session s;
    fittedModel(s);
    s.App.DecimalSep = ',';
    const CellTexts cells = ReportCells(s);
    EXPECT_EQ(cells[1][1], "0,996678");
    EXPECT_EQ(cells[5][4], "3,21");
    EXPECT_EQ(cells[9][5], "8,00794E-8");
    EXPECT_EQ(cells[15][7], "1017,73");
    EXPECT_EQ(cells[15][9], "suggested removal: P(|t|)>0,05, VIF>5");
}

TEST(ReportCells, WithoutTestSetOnlyTheRmseStandsInTheErrorBlock) {
    Session s;
    fittedModel(s, 0);
    const CellTexts cells = ReportCells(s);
    EXPECT_EQ(cells[0][1], "13");
    for (int r = 1; r <= 5; ++r)
        for (int c = 3; c <= 5; ++c) {
            if (c == 4 && (r == 1 || r == 2)) continue;
            EXPECT_EQ(cells[r][c], "") << c << "," << r;
        }
    EXPECT_EQ(cells[1][4], "RMSE ");
    EXPECT_EQ(cells[2][4], FormatStat(s.Stats.RMSE));
}

TEST(ReportCells, WithoutConstantTheFirstRowIsTermTwoAndTheLastRowStaysEmpty) {
    Session s;
    FillDataSet(s, {kX1, kX3}, kY);
    SetModel(s, {{{2, 0}}, {{3, 0}, {2, 0}}}, false);
    FitModel(s, true, true);
    ComputeCoefStats(s);
    ThreadPool pool(1);
    ComputeVIFs(s, pool);
    s.Stats.SARmse.resize(4);
    ComputeSensitivity(s);
    const CellTexts cells = ReportCells(s);
    ASSERT_EQ(cells.size(), 3u + 14u);
    EXPECT_EQ(cells[14][0], "a1 \u00B7 x1");
    EXPECT_EQ(cells[15][0], "a2 \u00B7 x2 \u00B7 x1");
    EXPECT_EQ(cells[16], std::vector<std::string>(10));
    // Two terms and no constant: P = 3, so the sensitivity column has numbers, not N/A.
    EXPECT_NE(cells[14][8], "N/A");
    EXPECT_NE(cells[14][8].find('.'), std::string::npos);
}

TEST(ReportCells, NotApplicableAndMissingCells) {
    Session s;
    FillDataSet(s, {kX1}, kY);
    SetModel(s, {{{2, 0}}}, true);
    FitModel(s, true, true);
    ComputeCoefStats(s);
    s.Settings.OptComputeVIF = false;
    s.Stats.VIF[2] = 12;  // left over: not shown while the option is off
    const CellTexts cells = ReportCells(s);
    EXPECT_EQ(cells[15][7], "N/A");
    EXPECT_EQ(cells[15][8], "N/A");  // two terms: no sensitivity
    EXPECT_EQ(cells[15][9], "");

    s.Settings.OptComputeVIF = true;
    s.Stats.VIF[2] = -1;
    EXPECT_EQ(ReportCells(s)[15][7], "N/A");

    s.Stats.CoefT[2] = 0;
    s.Stats.RSquare = kNaN;
    const CellTexts nan = ReportCells(s);
    EXPECT_EQ(nan[15][3], "N/A");
    EXPECT_EQ(nan[4][1], "");   // Multiple R
    EXPECT_EQ(nan[9][5], "");   // ANOVA p
    EXPECT_EQ(nan[14][4], "");  // coefficient p
    EXPECT_EQ(nan[15][4], "");
    s.Stats.CoefT[2] = kNaN;
    EXPECT_EQ(ReportCells(s)[15][3], "Nan");
}

TEST(ReportCells, RecommendationsAndConfidenceLevel) {
    Session s;
    fittedModel(s);
    s.Settings.Alpha = 0.1;
    s.Stats.CoefP[1] = 0.2;  // the constant can be recommended for removal too
    s.Stats.CoefP[2] = 0.1;  // equal to Alpha: not above it
    s.Stats.VIF[2] = 5;      // exactly 5 counts
    s.Stats.CoefP[4] = 0.5;
    s.Stats.VIF[4] = 4.999;
    const CellTexts cells = ReportCells(s);
    EXPECT_EQ(cells[13][5], "90% Lower Limits");
    EXPECT_EQ(cells[13][6], "90% Upper Limits");
    EXPECT_EQ(cells[14][9], "suggested removal: P(|t|)>0.10");
    EXPECT_EQ(cells[15][9], "suggested removal: VIF>5");
    EXPECT_EQ(cells[17][9], "suggested removal: P(|t|)>0.10");
    EXPECT_EQ(cells[14][7], "");  // a0 shows no VIF and no sensitivity
    EXPECT_EQ(cells[14][8], "");
}

TEST(ReportCells, ALockedTermStillShowsWhatItsStatisticsSay) {
    Session s;
    fittedModel(s);
    const std::string both = "suggested removal: P(|t|)>0.05, VIF>5";
    ASSERT_EQ(ReportCells(s)[15][9], both);
    s.Model.TermLocked[2] = 1;
    const CellTexts cells = ReportCells(s);
    EXPECT_EQ(cells[15][9], both);
    EXPECT_EQ(cells[16][9], both);
}

// With a constant the mean prediction is the mean of y, here -1: RRMSE is negative and far from
// small, and the verdict must say so in red.
TEST(ReportCells, ANegativeRelativeErrorIsJudgedByItsSize) {
    Session s;
    FillDataSet(s, {{1, 2, 3, 4, 5, 6, 7, 8}}, {3, -4, 2, -5, 1, -3, 4, -6}, {}, 0);
    SetModel(s, {{{2, 0}}}, true);
    FitModel(s, true, true);
    ComputeCoefStats(s);
    s.Stats.SARmse.resize(static_cast<size_t>(s.Model.CoefCount) + 1);
    ASSERT_LT(s.Stats.RRMSE, -30);
    const CellTexts cells = ReportCells(s);
    EXPECT_EQ(cells[6][1].front(), '-');
    EXPECT_EQ(cells[6][2], "unacceptable estimate");
    EXPECT_EQ(ReportCellStyle(s, 2, 6).foreground, kFontRed);
}

TEST(ReportVerdict, Boundaries) {
    EXPECT_EQ(ReportVerdict(0), "excellent estimate");
    EXPECT_EQ(ReportVerdict(10), "excellent estimate");
    EXPECT_EQ(ReportVerdict(10.000001L), "good estimate");
    EXPECT_EQ(ReportVerdict(20), "good estimate");
    EXPECT_EQ(ReportVerdict(30), "acceptable estimate");
    EXPECT_EQ(ReportVerdict(30.000001L), "unacceptable estimate");
    EXPECT_EQ(ReportVerdict(std::numeric_limits<Real>::infinity()), "unacceptable estimate");
    EXPECT_EQ(ReportVerdict(kNaN), "");
    EXPECT_EQ(ReportVerdict(-10), "excellent estimate");
    EXPECT_EQ(ReportVerdict(-10.000001L), "good estimate");
    EXPECT_EQ(ReportVerdict(-30), "acceptable estimate");
    EXPECT_EQ(ReportVerdict(-825.473L), "unacceptable estimate");
    EXPECT_EQ(ReportVerdict(-std::numeric_limits<Real>::infinity()), "unacceptable estimate");
    EXPECT_EQ(ConfidenceLevel(0.05), 95);
    EXPECT_EQ(ConfidenceLevel(0.1), 90);
    EXPECT_EQ(ConfidenceLevel(0.025), 98);  // 97.5 rounds to the even neighbour
}

// ---- colours ----

CellStyle bg(uint32_t c) {
    CellStyle st;
    st.background = c;
    return st;
}
CellStyle fg(uint32_t c, std::optional<uint32_t> back = {}) {
    CellStyle st;
    st.foreground = c;
    st.background = back;
    return st;
}

TEST(ReportCellStyle, BlocksOfLabelsAndValues) {
    Session s;
    fittedModel(s);
    auto at = [&](int c, int r) { return ReportCellStyle(s, c, r); };
    EXPECT_EQ(at(0, 0), bg(kLabelBlue));
    EXPECT_EQ(at(1, 0), bg(kValueCream));
    EXPECT_EQ(at(2, 0), CellStyle{});
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(at(0, r), bg(kLabelBlue)) << r;
        EXPECT_EQ(at(1, r), bg(kValueCream)) << r;
    }
    EXPECT_EQ(at(0, 7), CellStyle{});
    for (int c = 0; c <= 5; ++c) EXPECT_EQ(at(c, 8), bg(kLabelBlue)) << c;
    for (int r = 9; r <= 11; ++r) {
        EXPECT_EQ(at(0, r), bg(kLabelBlue));
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(at(c, r), bg(kValueCream)) << c << "," << r;
        EXPECT_EQ(at(6, r), CellStyle{});
    }
    EXPECT_EQ(at(0, 12), CellStyle{});
    for (int c = 0; c <= 9; ++c) EXPECT_EQ(at(c, 13), bg(kLabelBlue)) << c;
    EXPECT_EQ(at(0, 14), bg(kValueCream));
    EXPECT_EQ(at(9, 14), CellStyle{});  // recommendations keep the default background
    EXPECT_EQ(at(0, 18), CellStyle{});  // past the coefficient rows
}

TEST(ReportCellStyle, TestSetBlockAndRatio) {
    Session s;
    fittedModel(s);  // ratio 3.21
    auto at = [&](int c, int r) { return ReportCellStyle(s, c, r); };
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(at(3, r), bg(kLabelBlue)) << r;
    EXPECT_EQ(at(4, 1), bg(kLabelBlue));
    EXPECT_EQ(at(5, 1), bg(kLabelBlue));
    EXPECT_EQ(at(3, 5), bg(kLabelBlue));
    for (int r = 2; r <= 3; ++r)
        for (int c = 4; c <= 5; ++c) EXPECT_EQ(at(c, r), bg(kValueCream)) << c << "," << r;
    CellStyle ratio = fg(kFontRed, kValueCream);
    ratio.bold = true;
    EXPECT_EQ(at(4, 5), ratio);
    EXPECT_EQ(at(3, 4), CellStyle{});
    EXPECT_EQ(at(5, 5), CellStyle{});

    s.Stats.TestDataRatio = 2;  // not above 2
    EXPECT_EQ(at(4, 5), bg(kValueCream));
    s.Stats.TestDataRatio = 2.004L;  // shown as 2.00, marked all the same
    EXPECT_EQ(at(4, 5), ratio);
    s.Stats.TestDataRatio = kNaN;
    EXPECT_EQ(at(4, 5), bg(kValueCream));

    s.Settings.TestSetMode = false;
    s.Stats.TestDataRatio = 3;
    for (int r = 1; r <= 5; ++r)
        for (int c = 3; c <= 5; ++c) {
            if (c == 4 && r == 1)
                EXPECT_EQ(at(c, r), bg(kLabelBlue));
            else if (c == 4 && r == 2)
                EXPECT_EQ(at(c, r), bg(kValueCream));
            else
                EXPECT_EQ(at(c, r), CellStyle{}) << c << "," << r;
        }
}

TEST(ReportCellStyle, CoefficientMarks) {
    Session s;
    fittedModel(s);
    ASSERT_EQ(s.Stats.MostSignificantTerm, 4);  // x3, p 0.0034 below the constant's 0.014
    auto at = [&](int c, int r) { return ReportCellStyle(s, c, r); };
    // a0: significant, not the most significant: plain cream.
    for (int c = 0; c <= 8; ++c) EXPECT_EQ(at(c, 14), bg(kValueCream)) << c;
    // a1 · x1: insignificant and a VIF above 5; its sensitivity 19.81 is not small.
    for (int c : {3, 4, 5, 6, 7}) EXPECT_EQ(at(c, 15), fg(kFontRed, kValueCream)) << c;
    EXPECT_EQ(at(9, 15), fg(kFontRed));
    EXPECT_EQ(at(8, 15), bg(kValueCream));
    // a2 · x2: sensitivity 0.79 is below 5.
    EXPECT_EQ(at(8, 16), fg(kFontRed, kValueCream));
    // a3 · x3: the most significant term, blue in columns 3 to 6 only.
    for (int c : {3, 4, 5, 6}) EXPECT_EQ(at(c, 17), fg(kFontBlue, kValueCream)) << c;
    for (int c : {0, 1, 2, 7, 8}) EXPECT_EQ(at(c, 17), bg(kValueCream)) << c;
    EXPECT_EQ(at(9, 17), CellStyle{});

    // A red p wins over the blue of the most significant term.
    s.Stats.CoefP[4] = 0.06;
    EXPECT_EQ(at(3, 17), fg(kFontRed, kValueCream));
    s.Stats.CoefP[4] = 0.05;  // equal to Alpha: not marked
    EXPECT_EQ(at(3, 17), fg(kFontBlue, kValueCream));
    s.Stats.CoefP[4] = kNaN;
    EXPECT_EQ(at(3, 17), fg(kFontBlue, kValueCream));

    s.Stats.VIF[4] = 5;  // exactly 5 is marked
    EXPECT_EQ(at(7, 17), fg(kFontRed, kValueCream));
    EXPECT_EQ(at(9, 17), fg(kFontRed));
    s.Settings.OptComputeVIF = false;
    EXPECT_EQ(at(7, 17), bg(kValueCream));

    // Sensitivity 4.996 shows as 5.00 and is still below 5.
    s.Stats.SARmse[4] = s.Stats.RMSE * 1.04996L;
    EXPECT_EQ(at(8, 17), fg(kFontRed, kValueCream));
    s.Stats.SARmse[4] = s.Stats.RMSE * 1.06L;
    EXPECT_EQ(at(8, 17), bg(kValueCream));
}

TEST(ReportCellStyle, LockedTermsAndTheMostSignificantConstant) {
    Session s;
    fittedModel(s);
    s.Model.TermLocked[3] = 1;
    CellStyle locked = fg(kFontGrey, kValueCream);
    locked.bold = locked.italic = true;
    EXPECT_EQ(ReportCellStyle(s, 0, 16), locked);
    s.Model.TermLocked[3] = 0;
    EXPECT_EQ(ReportCellStyle(s, 0, 16), bg(kValueCream));

    s.Stats.MostSignificantTerm = 1;
    EXPECT_EQ(ReportCellStyle(s, 4, 14), fg(kFontBlue, kValueCream));

    // Without a constant, "term 1" marks no row.
    Session t;
    FillDataSet(t, {kX1, kX3}, kY);
    SetModel(t, {{{2, 0}}, {{3, 0}}}, false);
    FitModel(t, true, true);
    ComputeCoefStats(t);
    t.Stats.MostSignificantTerm = 1;
    t.Stats.CoefP[2] = t.Stats.CoefP[3] = 0.001L;
    for (int r = 14; r <= 16; ++r)
        for (int c = 3; c <= 6; ++c) EXPECT_NE(ReportCellStyle(t, c, r).foreground, kFontBlue);
}

TEST(ReportCellStyle, VerdictColoursGoByTheShownText) {
    Session s;
    fittedModel(s);
    for (int c = 1; c <= 9; ++c)
        EXPECT_EQ(ReportCellStyle(s, c, 6).foreground, kFontLimeGreen) << c;
    EXPECT_EQ(ReportCellStyle(s, 0, 6).foreground, std::nullopt);
    EXPECT_EQ(ReportCellStyle(s, 2, 6, "good estimate").foreground, kFontGreen);
    EXPECT_EQ(ReportCellStyle(s, 1, 6, "unacceptable estimate").foreground, kFontRed);
    EXPECT_EQ(ReportCellStyle(s, 1, 6, "acceptable estimate"), bg(kValueCream));
    EXPECT_EQ(ReportCellStyle(s, 2, 6, ""), CellStyle{});
}

// ---- correlation matrix ----

// R: sprintf("%.3f", cor(d[, c("x1", "x2", "x3", "y")])) on the ten training rows.
TEST(CorrelationCells, MatchesAnIndependentCorrelation) {
    Session s;
    fittedModel(s);
    const CellTexts cells = CorrelationCells(s);
    using Row = std::vector<std::string>;
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0], (Row{"", "x1", "x2", "x3", "y"}));
    EXPECT_EQ(cells[1], (Row{"x1", "1.000", "1.000", "0.097", "0.992"}));
    EXPECT_EQ(cells[2], (Row{"x2", "1.000", "1.000", "0.093", "0.991"}));
    EXPECT_EQ(cells[3], (Row{"x3", "0.097", "0.093", "1.000", "0.207"}));
    EXPECT_EQ(cells[4], (Row{"y", "0.992", "0.991", "0.207", "1.000"}));
}

TEST(CorrelationCells, ConstantAndOneTermAndProductHeaders) {
    Session s;
    FillDataSet(s, {kX1, kX3}, kY);
    SetModel(s, {{{2, 0}, {3, 0}}}, true);
    FitModel(s, true, true);
    s.App.DecimalSep = ',';
    const CellTexts cells = CorrelationCells(s);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0][1], "x1 \u00B7 x2");
    EXPECT_EQ(cells[1][0], "x1 \u00B7 x2");
    EXPECT_EQ(cells[0][2], "y");
    EXPECT_EQ(cells[1][1], "1,000");
    EXPECT_EQ(cells[1][2], cells[2][1]);
    EXPECT_EQ(cells[2][2], "1,000");
}

TEST(CorrelationCellStyle, MarksStrongPositiveCorrelationsOffTheDiagonal) {
    CellStyle marked;
    marked.bold = true;
    marked.foreground = kFontRed;
    EXPECT_EQ(CorrelationCellStyle("0.500", 1, 2, '.'), marked);
    EXPECT_EQ(CorrelationCellStyle("0.992", 4, 1, '.'), marked);
    EXPECT_EQ(CorrelationCellStyle("0.499", 1, 2, '.'), CellStyle{});
    EXPECT_EQ(CorrelationCellStyle("-0.900", 1, 2, '.'), CellStyle{});
    EXPECT_EQ(CorrelationCellStyle("1.000", 2, 2, '.'), CellStyle{});  // diagonal
    EXPECT_EQ(CorrelationCellStyle("0.900", 0, 2, '.'), CellStyle{});  // header column
    EXPECT_EQ(CorrelationCellStyle("0.900", 2, 0, '.'), CellStyle{});
    EXPECT_EQ(CorrelationCellStyle("", 1, 2, '.'), CellStyle{});
    EXPECT_EQ(CorrelationCellStyle("x1", 1, 2, '.'), CellStyle{});
    EXPECT_EQ(CorrelationCellStyle("Nan", 1, 2, '.'), CellStyle{});
    EXPECT_EQ(CorrelationCellStyle("0,700", 1, 2, ','), marked);
    EXPECT_EQ(CorrelationCellStyle("0,700", 1, 2, '.'), CellStyle{});
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A term equal to 100 minus another is aliased: its standard error, t, p and limits are "Nan",
// it is marked insignificant and recommended for removal; a model without degrees of freedom
// left shows "Nan" for them.
TEST(ReportCells, AliasedTermAndNoDegreesOfFreedom) {
    Session s;
    RealVec x1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, x2;
    for (Real v : x1) x2.push_back(100 - v);
    RealVec y = {2.25L, 3.5L, 3.75L, 5.5L, 5.75L, 7.5L, 7.25L, 9.5L, 9.25L, 11.25L};
    FillDataSet(s, {x1, x2}, y);
    engine_test::SetLinearModel(s, true);
    FitModel(s, true, true);
    ComputeCoefStats(s);
    ASSERT_EQ(s.Model.Aliased[3], 1);
    const CellTexts cells = ReportCells(s);
    const int row = ReportRowOfTerm(s.Model, 3);
    for (int c : {2, 3, 4, 5, 6}) EXPECT_EQ(cells[row][c], "Nan") << c;
    EXPECT_NE(cells[row][9].find("suggested removal"), std::string::npos);
    EXPECT_EQ(ReportCellStyle(s, 4, row).foreground, kFontRed);
    EXPECT_EQ(cells[10][1], "8");

    Session t;
    FillDataSet(t, {{1, 2, 3, 4, 5}, {2, 7, 1, 8, 2}}, {1, 3, 2, 5, 4},
                {0.25L, 0.25L, 0.25L, 0.25L, 0.25L});
    engine_test::SetLinearModel(t, true);
    FitModel(t, true, true);
    ComputeCoefStats(t);
    const CellTexts bad = ReportCells(t);
    EXPECT_EQ(bad[10][1], "Nan");  // errors
    EXPECT_EQ(bad[10][3], "Nan");  // MSE
    EXPECT_EQ(bad[9][4], "Nan");   // F
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The weight sum counts as the number of observations: a sum that leaves the errors no degrees
// of freedom gets one line between the ANOVA and the coefficients saying so.
TEST(ReportCells, WeightsTooSmallForTheCoefficientsAreNamed) {
    const struct {
        const char* what;
        Real weight;  // each of the five rows
        bool withA0;
        char sep;
        const char* note;
    } cases[] = {
        {"sum 1.25, three coefficients", 0.25L, true, '.',
         "The weights sum to 1.25, less than the 3 coefficients need: no degrees of freedom are "
         "left for the errors."},
        {"decimal comma", 0.25L, true, ',',
         "The weights sum to 1,25, less than the 3 coefficients need: no degrees of freedom are "
         "left for the errors."},
        {"sum equal to the count", 0.6L, true, '.',
         "The weights sum to 3, less than the 3 coefficients need: no degrees of freedom are left "
         "for the errors."},
        {"without a0", 0.25L, false, '.',
         "The weights sum to 1.25, less than the 2 coefficients need: no degrees of freedom are "
         "left for the errors."},
        {"one degree of freedom left", 0.8L, true, '.', ""},
        {"unit weights", 1, true, '.', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        FillDataSet(s, {{1, 2, 3, 4, 5}, {2, 7, 1, 8, 2}}, {1, 3, 2, 5, 4}, RealVec(5, c.weight));
        engine_test::SetLinearModel(s, c.withA0);
        FitModel(s, true, true);
        ComputeCoefStats(s);
        s.App.DecimalSep = c.sep;
        const CellTexts cells = ReportCells(s);
        std::vector<std::string> expected(10);
        expected[0] = c.note;
        EXPECT_EQ(cells[kReportNoteRow], expected);
        // The statistics stay as they are: without degrees of freedom they have no value.
        if (*c.note) {
            EXPECT_LE(s.Stats.DfError, 0);
            EXPECT_EQ(cells[10][1], "Nan");
            EXPECT_EQ(cells[14][2], "Nan");
        } else {
            EXPECT_GE(s.Stats.DfError, 1);
        }
    }
}

}  // namespace
}  // namespace velmora
