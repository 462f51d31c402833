/*
 * Builds the column list of a Data window grid once, in the constructor, and formats each cell
 * only when it is asked for, reading from the session it keeps a reference to. The columns are, in
 * order: the id, data columns 2..D, one column per model term 2..CoefCount in the full view, then
 * Y, predicted and error, and the optional Set and Weight columns. Cell switches on the column
 * kind and reads DataTable, DesignX, YValues, YPredicted or Weights at the row's index. It returns
 * empty text when that index falls outside its source. Grid wraps Cell in a CellGrid for the
 * export and clipboard functions.
 */
#include "export/data_view.h"

#include "catalogue/base_funcs.h"
#include "data/number_text.h"

namespace velmora {

namespace {

// A negative value wraps to a huge size_t, so callers either clamp it first (ObsCount) or follow
// it with a bounds test.
size_t U(int32_t v) { return static_cast<size_t>(v); }

}  // namespace

DataViewTable::DataViewTable(Session& s, DataViewKind kind) : s_(s) {
    const DataSet& d = s.Data;
    const CurrentModel& m = s.Model;
    const int32_t D = d.DataColCount;
    // The header row plus one row per observation; a negative ObsCount leaves only the header row.
    rows_ = U(std::max(d.ObsCount, 0)) + 1;

    columns_.push_back({Kind::Id, 0, "id"});
    // c runs over 1..D-1 and the column read is c + 1, so for D = 4 the data columns 2, 3 and 4
    // are listed.
    for (int32_t c = 1; c <= D - 1; ++c)
        columns_.push_back({Kind::Data, c + 1, d.ColumnNames[U(c + 1)]});
    if (kind == DataViewKind::Full) {
        // Row k of TermVars holds the factor count in column 0 and the data column of factor j in
        // column j + 1; TermFuncs(k, j) holds that factor's function code. Factors whose column
        // lies outside 0..kMaxColumns are skipped.
        for (int32_t k = 2; k <= m.CoefCount && U(k) < m.TermVars.rows(); ++k) {
            std::string header;
            const int32_t factors = m.TermVars(U(k), 0);
            for (int32_t j = 1; j <= factors && U(j) + 1 < m.TermVars.cols(); ++j) {
                const int32_t c = m.TermVars(U(k), U(j) + 1);
                if (c < 0 || c > kMaxColumns) continue;
                // BaseFuncText writes each factor against the session's TextVarMin, so that value
                // is set to this column's minimum first; this is why the constructor needs a
                // non-const Session. Afterwards it keeps the minimum of the last factor's column.
                s.Model.TextVarMin = d.ColMin[U(c)];
                if (j > 1) header += " \u00B7 ";
                header += BaseFuncText(s, m.TermFuncs(U(k), U(j)), d.ColumnNames[U(c)]);
            }
            columns_.push_back({Kind::Term, k, header});
        }
    }
    columns_.push_back({Kind::Y, 0, d.YName});
    const std::string predicted = " (predicted)", error = " (error)";
    // words holds the suffix length, which splits the header later: for YName "y" the header is "y
    // (predicted)", words is 12, HeaderName gives "y" and HeaderWords gives " (predicted)".
    columns_.push_back({Kind::Predicted, 0, d.YName + predicted, predicted.size()});
    columns_.push_back({Kind::Error, 0, d.YName + error, error.size()});
    if (s.Settings.TestSetMode) columns_.push_back({Kind::Set, 0, ""});
    if (d.WeightsUsed) columns_.push_back({Kind::Weight, 0, "Weights"});
}

std::string_view DataViewTable::HeaderName(size_t col) const {
    const Column& c = columns_[col];
    return std::string_view(c.header).substr(0, c.header.size() - c.words);
}

std::string_view DataViewTable::HeaderWords(size_t col) const {
    const Column& c = columns_[col];
    return std::string_view(c.header).substr(c.header.size() - c.words);
}

std::string DataViewTable::Cell(size_t row, size_t col) const {
    // Out-of-range rows and columns give empty text instead of failing.
    if (col >= columns_.size() || row >= rows_) return {};
    const Column& c = columns_[col];
    if (row == 0) return c.header;
    const DataSet& d = s_.Data;
    const char sep = s_.App.DecimalSep;
    // Bounds-checked read: row i reads index i of each source, the same number the id column
    // shows.
    auto at = [](const RealVec& v, size_t i, Real& out) {
        if (i >= v.size()) return false;
        out = v[i];
        return true;
    };
    Real y = 0, yp = 0;
    switch (c.kind) {
        case Kind::Id:
            return std::to_string(row);
        case Kind::Data:
            if (row >= d.DataTable.rows() || U(c.index) >= d.DataTable.cols()) return {};
            return FormatStat(d.DataTable(row, U(c.index)), sep);
        case Kind::Term: {
            const Matrix& x = s_.Model.DesignX;
            if (row >= x.rows() || U(c.index) >= x.cols()) return {};
            return FormatStat(x(row, U(c.index)), sep);
        }
        case Kind::Y:
            return at(d.YValues, row, y) ? FormatStat(y, sep) : std::string();
        case Kind::Predicted:
            return at(s_.Stats.YPredicted, row, yp) ? FormatStat(yp, sep) : std::string();
        case Kind::Error:
            // The error is observed minus predicted; for example, y = 5 and a prediction of 4.2
            // give 0.8. It is empty if either value is missing.
            if (!at(d.YValues, row, y) || !at(s_.Stats.YPredicted, row, yp)) return {};
            return FormatStat(y - yp, sep);
        case Kind::Set:
            // Rows up to TrainCount are marked "Dataset" and later rows "Test set", with the row
            // compared as a signed number.
            return static_cast<int64_t>(row) <= d.TrainCount ? "Dataset" : "Test set";
        case Kind::Weight:
            return at(d.Weights, row, y) ? FormatStat(y, sep) : std::string();
    }
    return {};
}

CellGrid DataViewTable::Grid() const {
    CellGrid g;
    g.rows = rows_;
    g.cols = columns_.size();
    // The callback captures this, so the grid is usable only while the table lives.
    g.cell = [this](size_t r, size_t c) { return Cell(r, c); };
    return g;
}

}  // namespace velmora
