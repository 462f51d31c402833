/*
 * Builds the texts and the per-cell looks of the statistics report grid and of the
 * correlation-matrix grid from a Session. ReportCells fills a fixed layout: a summary in rows 0–6,
 * the RMSE and test-set block in columns 3–5, the ANOVA in rows 8–11, a note row, a title row,
 * then one row per term from FirstCoef to CoefCount. ReportCellStyle works out a cell's look again
 * from the same statistics, with the verdict text passed in. CorrelationCells puts the headers in
 * row 0 and column 0 and Y last. CorrelationCellStyle judges a cell only by its shown text.
 */
#include "export/report_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "catalogue/term_label.h"
#include "data/drawn_name.h"
#include "data/number_text.h"
#include "engine/sensitivity.h"

namespace velmora {

namespace {

// Row of term FirstCoef, right after title row 13; ReportRowOfTerm and ReportCellStyle both count
// coefficient rows from here.
constexpr int kFirstCoefRow = 14;

size_t U(int32_t i) { return static_cast<size_t>(i); }

bool vifShown(const Session& s, int32_t k) {
    // A VIF of -1 means the term has none; it shows only while the VIF option is on.
    return s.Settings.OptComputeVIF && s.Stats.VIF[U(k)] != -1;
}

// (SARmse[k] / RMSE − 1) × 100; NaN while no sensitivity has been computed for term k.
Real sensitivity(const Session& s, int32_t k) {
    const RealVec& sa = s.Stats.SARmse;
    // Example: SARmse[k] 1.1 with RMSE 1.0 gives 10 (%).
    if (k < 0 || U(k) >= sa.size()) return std::numeric_limits<Real>::quiet_NaN();
    return (sa[U(k)] / s.Stats.RMSE - 1) * 100;
}

// Above the significance level, or aliased (no estimate of its own: the first to go).
bool Insignificant(const Session& s, int32_t k) {
    // Alpha is a double and is cast to Real for the comparison.
    return s.Stats.CoefP[U(k)] > static_cast<Real>(s.Settings.Alpha) || s.Model.Aliased[U(k)];
}

// Degrees of freedom: none left is no value.
std::string degrees(int32_t df) { return df > 0 ? std::to_string(df) : "Nan"; }

// Built from the term's p value and VIF alone: a locked term still shows what its statistics say;
// the lock only keeps it out of the removal candidate.
std::string recommendation(const Session& s, int32_t k) {
    const char sep = s.App.DecimalSep;
    const double alpha = s.Settings.Alpha;
    std::string rec;
    // With ',' as separator and Alpha 0.05 this reads "P(|t|)>0,05".
    if (Insignificant(s, k)) rec = "P(|t|)>" + FormatFixed(static_cast<Real>(alpha), 2, sep);
    // VIF is judged only from term 2 on, as in the VIF column; both marks give "suggested removal:
    // P(|t|)>0.05, VIF>5".
    if (k >= 2 && vifShown(s, k) && s.Stats.VIF[U(k)] >= 5)
        rec += rec.empty() ? "VIF>5" : ", VIF>5";
    if (!rec.empty()) rec = "suggested removal: " + rec;
    return rec;
}

// Turns a cell's shown text back into a number. The decimal separator becomes '.', and from_chars
// must use up the whole text, so empty text and "N/A" fail; a NaN that parses fails the caller's ≥
// 0.5 test.
bool readShownNumber(std::string_view text, char decimalSep, double& value) {
    std::string t(text);
    for (char& c : t)
        if (c == decimalSep) c = '.';
    const auto res = std::from_chars(t.data(), t.data() + t.size(), value);
    return res.ec == std::errc() && res.ptr == t.data() + t.size() && !t.empty();
}

// The weight sum is the number of observations the statistics count; when it leaves the errors
// no degrees of freedom, every standard error, t, p, limit and F is Nan, and the report says why.
std::string weightsNote(const Session& s) {
    // Counts the fitted coefficients FirstCoef..CoefCount: FirstCoef 1 and CoefCount 4 give 4.
    const int32_t coefs = s.Model.CoefCount - s.Model.FirstCoef + 1;
    // No note while the errors keep degrees of freedom, or when there are no coefficients or no
    // training rows.
    if (s.Stats.DfError > 0 || coefs < 1 || s.Data.TrainCount < 1) return {};
    return "The weights sum to " + FormatStat(s.Stats.SumW, s.App.DecimalSep) + ", less than the " +
           std::to_string(coefs) + (coefs == 1 ? " coefficient needs" : " coefficients need") +
           ": no degrees of freedom are left for the errors.";
}

}  // namespace

// The mean prediction that RRMSE divides by may be negative, and so then is RRMSE: its size is
// what the verdict judges.
std::string ReportVerdict(Real rrmse) {
    // With no verdict, ReportCellStyle gives row 6 no verdict colour.
    if (std::isnan(rrmse)) return {};
    // The bounds are inclusive: exactly 10 is excellent, 10.01 is good.
    rrmse = std::fabs(rrmse);
    if (rrmse <= 10.0L) return "excellent estimate";
    if (rrmse <= 20.0L) return "good estimate";
    if (rrmse <= 30.0L) return "acceptable estimate";
    return "unacceptable estimate";
}

// Rounding absorbs floating error in (1 − Alpha) × 100, which for 0.05 lies next to 95.
int ConfidenceLevel(double alpha) { return static_cast<int>(std::nearbyint((1 - alpha) * 100)); }

// Example: FirstCoef 1 and k 3 give row 16.
int ReportRowOfTerm(const CurrentModel& m, int32_t k) { return kFirstCoefRow + k - m.FirstCoef; }

CellTexts ReportCells(Session& s, size_t nameChars) {
    const CurrentModel& m = s.Model;
    const FitStatistics& st = s.Stats;
    const DataSet& d = s.Data;
    const char sep = s.App.DecimalSep;
    const int32_t P = m.CoefCount;
    // 14 fixed rows (0–13) plus one per coefficient; a negative CoefCount counts as none. Every
    // row has kReportColumns empty texts.
    CellTexts cells(U(std::max(P, 0) + 14), std::vector<std::string>(kReportColumns));
    auto cell = [&cells](int col, int row) -> std::string& { return cells[U(row)][U(col)]; };
    auto stat = [sep](Real x) { return FormatStat(x, sep); };
    // Only the rows outside the test set are counted as observations.
    const int32_t trainRows = d.ObsCount - d.TestCount;

    cell(0, 0) = "id: " + std::to_string(s.List.ModelId) + ", observations: ";
    cell(1, 0) = std::to_string(trainRows);
    cell(0, 1) = "R Square:";
    cell(1, 1) = stat(st.RSquare);
    cell(0, 2) = "Adj. R Square:";
    cell(1, 2) = stat(st.AdjRSquare);
    cell(0, 3) = "Pearson\u2019s R:";
    cell(1, 3) = stat(st.PearsonR);
    cell(0, 4) = "Multiple R:";
    // A negative R Square leaves Multiple R blank rather than taking a root of it.
    if (st.RSquare >= 0)
        cell(1, 4) = stat(static_cast<Real>(std::sqrt(static_cast<double>(st.RSquare))));
    cell(0, 5) = "Standard Error SE:";
    cell(1, 5) = stat(st.StdErrorSE);
    cell(0, 6) = "RRMSE [%]:";
    cell(1, 6) = stat(st.RRMSE);
    cell(2, 6) = ReportVerdict(st.RRMSE);

    cell(4, 1) = "RMSE ";
    cell(4, 2) = stat(st.RMSE);
    // Outside test-set mode these cells stay empty and ReportCellStyle does not colour them.
    if (s.Settings.TestSetMode) {
        cell(3, 1) = "Overfitting";
        cell(5, 1) = "Set size ";
        cell(3, 2) = "Dataset";
        cell(5, 2) = std::to_string(trainRows);
        cell(3, 3) = "Test set";
        cell(4, 3) = stat(st.TestRMSE);
        cell(5, 3) = std::to_string(d.TestCount);
        cell(3, 5) = "Test/Dataset RMSE:";
        cell(4, 5) = FormatFixed(st.TestDataRatio, 2, sep);
    }

    const char* anova[] = {"ANOVA", "df", "SS", "MS", "F computed", "p"};
    for (int c = 0; c < 6; ++c) cell(c, 8) = anova[c];
    cell(0, 9) = "Regression";
    cell(1, 9) = std::to_string(st.DfRegression);
    cell(2, 9) = stat(st.SSR);
    cell(3, 9) = stat(st.MSR);
    cell(4, 9) = stat(st.FComputed);
    // As in the coefficients' p column, a negative R Square leaves the F test's p blank.
    if (st.RSquare >= 0) cell(5, 9) = stat(st.FPValue);
    cell(0, 10) = "Errors";
    // degrees gives "Nan" for df ≤ 0; the regression df is written as it stands.
    cell(1, 10) = degrees(st.DfError);
    cell(2, 10) = stat(st.SSE);
    cell(3, 10) = stat(st.MSE);
    cell(0, 11) = "Total";
    cell(1, 11) = degrees(st.DfTotal);
    cell(2, 11) = stat(st.SST);
    cell(0, kReportNoteRow) = weightsNote(s);

    const std::string level = std::to_string(ConfidenceLevel(s.Settings.Alpha));
    // The first header is the response's name, cut to nameChars.
    const std::string header[] = {DrawnNameText(d.YName, nameChars) + " =",
                                  "Value of a",
                                  "Std Error",
                                  "t-Value",
                                  "P > |t|",
                                  level + "% Lower Limits",
                                  level + "% Upper Limits",
                                  "VIF",
                                  "SA %",
                                  "Recommendations"};
    for (int c = 0; c < kReportColumns; ++c) cell(c, kReportHeaderRow) = header[c];

    for (int32_t k = m.FirstCoef; k <= P; ++k) {
        const int row = ReportRowOfTerm(m, k);
        const size_t kk = U(k);
        cell(0, row) = TermLabel(s, k, nameChars);
        cell(1, row) = stat(m.Coef[kk]);
        cell(2, row) = stat(st.CoefSE[kk]);
        // A t of exactly 0 is shown as "N/A" rather than as a number.
        cell(3, row) = st.CoefT[kk] == 0 ? "N/A" : stat(st.CoefT[kk]);
        if (st.RSquare >= 0) cell(4, row) = stat(st.CoefP[kk]);
        cell(5, row) = stat(st.CoefLower[kk]);
        cell(6, row) = stat(st.CoefUpper[kk]);
        // Only terms from 2 on get VIF and SA cells; with CoefCount ≤ 2 the SA cell is "N/A".
        if (k >= 2) {
            cell(7, row) = vifShown(s, k) ? FormatFixed(st.VIF[kk], 2, sep) : "N/A";
            cell(8, row) = P <= 2 ? "N/A" : FormatFixed(sensitivity(s, k), 2, sep);
        }
        cell(9, row) = recommendation(s, k);
    }
    return cells;
}

CellStyle ReportCellStyle(const Session& s, int col, int row) {
    return ReportCellStyle(s, col, row, ReportVerdict(s.Stats.RRMSE));
}

CellStyle ReportCellStyle(const Session& s, int col, int row, std::string_view verdictCell) {
    const CurrentModel& m = s.Model;
    const FitStatistics& st = s.Stats;
    const bool testSet = s.Settings.TestSetMode;
    const int32_t P = m.CoefCount;
    const int lastCoefRow = kFirstCoefRow + P - m.FirstCoef;
    const bool coefRow = row >= kFirstCoefRow && row <= lastCoefRow;
    // Meaningful only when coefRow holds; outside it k is not used.
    const int32_t k = row - kFirstCoefRow + m.FirstCoef;  // the term of a coefficient row
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };

    // The marks are applied in a fixed order; a later one overrides an earlier one only in the
    // property it sets.
    CellStyle style;
    auto label = [&style] { style.background = kLabelBlue; };
    auto value = [&style] { style.background = kValueCream; };

    // Bold red when the test-set RMSE is over twice the dataset RMSE.
    if (col == 4 && row == 5 && testSet && st.TestDataRatio > 2) {  // the test set fits badly
        style.bold = true;
        style.foreground = kFontRed;
    }
    // Summary and ANOVA blocks, the coefficient rows and their title row.
    if (col == 0 && row == 0) label();
    if (col == 1 && row == 0) value();
    if (col == 1 && in(row, 1, 6)) value();
    if (col == 0 && in(row, 1, 6)) label();
    if (in(row, 8, 11) && in(col, 1, 5)) value();
    if (row == 8 && in(col, 0, 5)) label();
    if (in(row, 9, 11) && col == 0) label();
    if (coefRow && in(col, 0, 8)) value();
    if (row == kReportHeaderRow && in(col, 0, 9)) label();

    // The most significant term's t to upper-limit cells turn blue; a red mark set further down
    // for an insignificant term overrides this.
    const int32_t most = st.MostSignificantTerm;
    if (most >= m.FirstCoef && most <= P && row == ReportRowOfTerm(m, most) && in(col, 3, 6))
        style.foreground = kFontBlue;
    if (coefRow) {
        const size_t kk = U(k);
        if ((in(col, 3, 6) || col == 9) && Insignificant(s, k))
            style.foreground = kFontRed;  // insignificant
        if (k >= 2 && (col == 7 || col == 9) && s.Settings.OptComputeVIF && st.VIF[kk] >= 5)
            style.foreground = kFontRed;  // collinear
        // The term barely matters. The shown value is rounded, so 4.996 ("5.00") still counts.
        if (k >= 2 && col == 8 && P > 2 && static_cast<float>(sensitivity(s, k)) < 5.0f)
            style.foreground = kFontRed;
        // A locked term's label turns bold, italic and grey, overriding any earlier font colour.
        if (col == 0 && kk < m.TermLocked.size() && m.TermLocked[kk]) {
            style.bold = true;
            style.italic = true;
            style.foreground = kFontGrey;
        }
    }

    // The error block, and the test-set comparison around it.
    if (col == 4 && row == 1) label();
    if (col == 4 && row == 2) value();
    if (testSet) {
        if ((col == 3 && in(row, 1, 3)) || (row == 1 && in(col, 3, 5)) || (col == 3 && row == 5))
            label();
        if ((in(row, 2, 3) && in(col, 4, 5)) || (col == 4 && row == 5)) value();
    }

    // The verdict colours the whole of row 6 from column 1; "acceptable estimate" and an empty
    // verdict keep the default font.
    if (row == 6 && in(col, 1, 9)) {
        if (verdictCell == "excellent estimate")
            style.foreground = kFontLimeGreen;
        else if (verdictCell == "good estimate")
            style.foreground = kFontGreen;
        else if (verdictCell == "unacceptable estimate")
            style.foreground = kFontRed;
    }
    return style;
}

std::string CorrelationHeader(Session& s, size_t i, size_t nameChars) {
    const int32_t P = std::max(s.Model.CoefCount, 0);
    // The corner cell and indexes past CoefCount have no header.
    if (i == 0 || i > U(P)) return {};
    if (i == U(P)) return DrawnNameText(s.Data.YName, nameChars);
    // Header i shows term i + 1, since term 1 has no column: i = 1 gives term 2.
    const int32_t k = static_cast<int32_t>(i) + 1;
    std::string h;
    const int32_t factors = s.Model.TermVars(U(k), 0);
    // Factors stop being added once the drawn text is full, so the header may hold only the first
    // few.
    for (int32_t j = 1; j <= factors && !DrawnTextIsFull(h.size(), nameChars); ++j)
        h += (j > 1 ? kFactorSeparator : "") + FactorText(s, k, j, nameChars);
    return h;
}

std::vector<std::string> CorrelationHeaders(Session& s, size_t nameChars) {
    const int32_t P = std::max(s.Model.CoefCount, 0);
    std::vector<std::string> headers(U(P) + 1);
    for (size_t i = 1; i <= U(P); ++i) headers[i] = CorrelationHeader(s, i, nameChars);
    return headers;
}

size_t CorrelationHeaderBytes(Session& s, size_t i) {
    const int32_t P = std::max(s.Model.CoefCount, 0);
    if (i == 0 || i > U(P)) return 0;
    if (i == U(P)) return s.Data.YName.size();
    const size_t separator = std::char_traits<char>::length(kFactorSeparator);
    const size_t factors = TermFactorsBytes(s, static_cast<int32_t>(i) + 1);
    return factors >= separator ? factors - separator : factors;  // no separator before the first
}

CellTexts CorrelationCells(Session& s, ThreadPool* pool, size_t nameChars) {
    const int32_t P = std::max(s.Model.CoefCount, 0);
    const char sep = s.App.DecimalSep;
    // A square of CoefCount + 1 rows and columns, with headers included.
    CellTexts cells(U(P) + 1, std::vector<std::string>(U(P) + 1));
    auto cell = [&cells](int32_t col, int32_t row) -> std::string& {
        return cells[U(row)][U(col)];
    };
    std::vector<std::string> headers = CorrelationHeaders(s, nameChars);
    // Each header is copied into row 0 before being moved into column 0; for i = 0 both go to the
    // corner.
    for (int32_t i = 0; i <= P; ++i) {
        cell(0, i) = headers[U(i)];
        cell(i, 0) = std::move(headers[U(i)]);
    }
    // With no terms the correlations are not computed, and only the headers are returned.
    if (P < 1) return cells;
    // r(v, 0) pairs term v with y; the grid shows y last.
    const Matrix r = WeightedCorrelationMatrix(s, pool);
    for (int32_t c = 1; c <= P - 1; ++c)
        for (int32_t row = 1; row <= P - 1; ++row)
            cell(c, row) = FormatFixed(r(U(c), U(row)), 3, sep);
    for (int32_t c = 1; c <= P - 1; ++c) {
        cell(c, P) = FormatFixed(r(U(c), 0), 3, sep);
        // The matrix is symmetric, so column P repeats row P.
        cell(P, c) = cell(c, P);
    }
    // Y against itself, in the bottom-right cell.
    cell(P, P) = FormatFixed(r(0, 0), 3, sep);
    return cells;
}

CellStyle CorrelationCellStyle(std::string_view text, int col, int row, char decimalSep) {
    CellStyle style;
    // Headers and the diagonal keep the default look.
    if (col <= 0 || row <= 0 || col == row) return style;
    double v = 0;
    // The rounded text is what counts: 0.4996 shown as "0.500" turns red; negative correlations
    // are never marked.
    if (readShownNumber(text, decimalSep, v) && v >= 0.5) {
        style.bold = true;
        style.foreground = kFontRed;
    }
    return style;
}

}  // namespace velmora
