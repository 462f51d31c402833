// The texts and colours of the statistics report (StringGrid1) and of the correlation matrix
// (StringGrid3). Texts are plain; colours are looked up per cell when the window draws it, so
// copies and files of both grids hold the texts only.
//
// Cells are addressed (column, row) as on screen; the text tables are [row][column].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/message_text.h"
#include "data/session.h"

namespace velmora {

class ThreadPool;

using CellTexts = std::vector<std::vector<std::string>>;  // [row][column]

inline constexpr int kReportColumns = 10;
inline constexpr int kReportHeaderRow = 13;  // the coefficient table's title row
// Between the ANOVA and the coefficients: empty, or one line on why their statistics are Nan.
inline constexpr int kReportNoteRow = 12;

// Colours as 0xRRGGBB.
inline constexpr uint32_t kLabelBlue = 0xC2D9FF;  // backgrounds
inline constexpr uint32_t kValueCream = 0xFFFBF0;
inline constexpr uint32_t kFontRed = 0xFF0000;  // fonts
inline constexpr uint32_t kFontBlue = 0x0000FF;
inline constexpr uint32_t kFontGrey = 0x808080;
inline constexpr uint32_t kFontLimeGreen = 0x32CD32;
inline constexpr uint32_t kFontGreen = 0x008000;

// What a cell's look differs in from the grid's default; unset members keep the default.
struct CellStyle {
    std::optional<uint32_t> background;
    std::optional<uint32_t> foreground;
    bool bold = false;
    bool italic = false;
    bool operator==(const CellStyle&) const = default;
};

// The verdict on the size of the relative error: "excellent estimate" (|RRMSE| ≤ 10), "good
// estimate" (≤ 20), "acceptable estimate" (≤ 30), "unacceptable estimate"; empty for NaN.
std::string ReportVerdict(Real rrmse);

// (1 − Alpha) × 100 rounded half to even: 95 for Alpha 0.05.
int ConfidenceLevel(double alpha);

// The report row of term k (FirstCoef..CoefCount).
int ReportRowOfTerm(const CurrentModel& m, int32_t k);

// Every cell of the report for the current model, CoefCount + 14 rows of ten columns. Reads the
// fitted model, its ANOVA, coefficient statistics, VIFs and SARmse (which ShowStatistics computes
// first); sets TextVarMin through the term labels. In the texts the window draws, names are cut
// to `nameChars` characters and isolated (DrawnNameText).
CellTexts ReportCells(Session& s, size_t nameChars = kWholeNames);

// The look of report cell (col, row) from the statistics as they stand; `verdictCell` is the
// report's text at (2, 6). The overload without it takes the verdict of the current RRMSE.
CellStyle ReportCellStyle(const Session& s, int col, int row, std::string_view verdictCell);
CellStyle ReportCellStyle(const Session& s, int col, int row);

// The weighted correlation matrix of the non-constant terms and Y, (CoefCount + 1) rows of
// (CoefCount + 1) columns with the headers in row 0 and column 0. Sets TextVarMin and SumW. With
// `pool` (idle) the correlations of a large design are formed on its threads.
// The headers' names are drawn with `nameChars` as CorrelationHeaders draws them.
CellTexts CorrelationCells(Session& s, ThreadPool* pool = nullptr, size_t nameChars = kWholeNames);

// The headers of the correlation matrix, index i for row 0 and column i (and column 0 and row
// i): empty, the factors of terms 2..CoefCount, then YName; names drawn as DrawnNameText gives
// them with `nameChars`.
std::vector<std::string> CorrelationHeaders(Session& s, size_t nameChars = kWholeNames);
// Header i alone, as CorrelationHeaders gives it.
std::string CorrelationHeader(Session& s, size_t i, size_t nameChars = kWholeNames);
// The bytes of header i of CorrelationHeaders(s) whole, counted without making it.
size_t CorrelationHeaderBytes(Session& s, size_t i);

// Bold red for an off-diagonal correlation that reads ≥ 0.5 as shown; headers and texts that
// are not numbers stay plain.
CellStyle CorrelationCellStyle(std::string_view text, int col, int row, char decimalSep);

}  // namespace velmora
