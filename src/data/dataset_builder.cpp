/*
 * Builds the regression data set from a worksheet. FillDataSet reads the chosen columns into
 * 1-based arrays, with the constant 1.0 in column 1. CompleteImportedDataSet then appends products
 * of pairs and runs of predictors, gives each column a term of its own and removes constant
 * columns with their terms. It also moves randomly drawn test rows behind the training rows and
 * copies the table into the design matrix. Each per-row array has N+1 entries, and index 0 is
 * unused.
 */
#include "data/dataset_builder.h"

#include <cfenv>
#include <cmath>
#include <string>

#include "data/errors.h"
#include "data/message_text.h"
#include "data/session_ops.h"

namespace velmora {

bool FillDataSet(Session& s, const Worksheet& sheet, const DataChoices& choices,
                 const std::vector<std::string>& columnNames, std::vector<std::string>& problems) {
    DataSet& d = s.Data;
    const int32_t nX = static_cast<int32_t>(choices.xColumns.size());
    // One column slot is kept for the constant column 1, so at most kMaxColumns-1 predictors fit.
    if (nX > kMaxColumns - 1) throw UserError("Too many variables!");
    // A negative last used row counts as zero observations.
    const int32_t n = sheet.LastUsedRow();  // data rows 1..n
    d.ObsCount = n < 0 ? 0 : n;
    const int32_t N = d.ObsCount;

    // Predictor k is stored in column k+2; the name of column 1, the constant, is not set here.
    for (int32_t k = 0; k < nX; ++k)
        d.ColumnNames[static_cast<size_t>(k) + 2] =
            columnNames.at(static_cast<size_t>(choices.xColumns[static_cast<size_t>(k)]));
    const std::string& yName = columnNames.at(static_cast<size_t>(choices.yColumn));
    d.YName = choices.logLinear ? "ln(" + yName + ")" : yName;

    s.Model.CoefDim = nX + 2;
    // Sizing to N+1 keeps sheet row i at index i; entry 0 is unused.
    s.Stats.YPredicted.assign(static_cast<size_t>(N) + 1, 0);
    d.YValues.assign(static_cast<size_t>(N) + 1, 0);
    d.Weights.assign(static_cast<size_t>(N) + 1, 0);
    d.DataTable.resize(static_cast<size_t>(N) + 1, static_cast<size_t>(nX) + 2);
    d.WeightsUsed = choices.weightColumn >= 0;
    // Weights start at 1 so that an unweighted fit counts every row alike; a weight column
    // overwrites them below.
    for (int32_t i = 1; i <= N; ++i) {
        d.DataTable(i, 1) = 1.0L;
        d.Weights[static_cast<size_t>(i)] = 1.0L;
    }

    bool ok = true;
    // A cell counts only when it is typed Number and finite. Text, empty cells and infinities
    // store NaN and add one message naming the row, the variable and the cell text. Reading goes
    // on, so every bad cell is reported.
    auto read = [&](int32_t row, int32_t col, const std::string& name, Real& out) {
        const double value = sheet.NumericValue(row, col);
        if (sheet.TypeAt(row, col) == CellType::Number && std::isfinite(value)) {
            out = static_cast<Real>(value);
            return;
        }
        out = std::nanl("");
        ok = false;
        problems.push_back("Error reading data from file.\n Row: " + std::to_string(row) + ", " +
                           QuotedText(name) + " = \"" + QuotedText(sheet.CellText(row, col)) +
                           "\"");
    };
    for (int32_t i = 1; i <= N; ++i) {
        for (int32_t k = 0; k < nX; ++k)
            read(i, choices.xColumns[static_cast<size_t>(k)],
                 d.ColumnNames[static_cast<size_t>(k) + 2], d.DataTable(i, k + 2));
        Real& y = d.YValues[static_cast<size_t>(i)];
        read(i, choices.yColumn, d.YName, y);
        if (choices.weightColumn >= 0)
            read(i, choices.weightColumn, columnNames.at(static_cast<size_t>(choices.weightColumn)),
                 d.Weights[static_cast<size_t>(i)]);
        // The log is taken after the read, so a NaN from a bad cell stays NaN; YName already reads
        // ln(...).
        if (choices.logLinear) y = logl(y);
    }
    // ColCount is the constant column plus the predictors: for example, 3 predictors give 4.
    d.ColCount = 1 + nX;
    return ok;
}

int32_t TestRowCount(int32_t n, float testFraction, bool testSetMode) {
    if (!testSetMode) return 0;
    // Example: 10 rows at 0.25 give 2.5, which rounds to 2; 14 rows give 3.5, which rounds to 4.
    const float product = static_cast<float>(n) * testFraction;
    // nearbyint under the default rounding mode rounds halves to the even neighbour.
    return static_cast<int32_t>(std::nearbyint(product));
}

namespace {

// The initial model's term table: term k has the factor columns given, every code 0.
void setTerms(Session& s, const std::vector<std::vector<int32_t>>& factors) {
    CurrentModel& m = s.Model;
    const size_t rows = factors.size() + 1;  // terms 1..count, row 0 unused
    const size_t slots = static_cast<size_t>(s.Data.ColCount) + 2;
    m.TermVars.resize(rows + 1, slots);
    m.TermFuncs.resize(rows + 1, slots);
    m.TermLocked.assign(rows + 1, 0);
    // In row k of both tables, entry 0 is the factor count. In TermVars, entry 1 is the term
    // number and entries 2 onward are the factor columns.
    for (size_t k = 1; k < rows; ++k) {
        const auto& f = factors[k - 1];
        m.TermVars(k, 0) = static_cast<int32_t>(f.size());
        m.TermFuncs(k, 0) = static_cast<int32_t>(f.size());
        m.TermVars(k, 1) = static_cast<int32_t>(k);
        for (size_t j = 1; j <= f.size(); ++j) m.TermVars(k, j + 1) = f[j - 1];
    }
}

}  // namespace

uint64_t CombinationNamesBytes(const DataSet& d) {
    // Mirrors the names AppendCombinationColumns builds. A pair "(a*b)" costs its two names plus 3
    // bytes. A run of len names costs them plus len-1 stars and two parentheses, len+1. Example:
    // names a, b, c give three pairs of 5 bytes and one run of 7, 22 in all.
    const int32_t first = 2, last = d.ColCount;
    auto bytes = [&](int32_t c) -> uint64_t {
        return d.ColumnNames[static_cast<size_t>(c)].size();
    };
    uint64_t total = 0;
    for (int32_t a = first; a <= last; ++a)
        for (int32_t b = a + 1; b <= last; ++b) total += 3 + bytes(a) + bytes(b);
    // Runs go up to last-1 = nX predictors, matching the append loop.
    for (int32_t len = 3; len <= last - 1; ++len)
        for (int32_t a = first; a + len - 1 <= last; ++a) {
            total += static_cast<uint64_t>(len) + 1;
            for (int32_t c = a; c < a + len; ++c) total += bytes(c);
        }
    return total;
}

void AppendCombinationColumns(DataSet& d, std::vector<std::vector<int32_t>>* factors) {
    const int32_t N = d.ObsCount;
    const int32_t nX = d.ColCount - 1;
    // With fewer than two predictors there is nothing to combine.
    if (nX < 2) return;
    if (d.ColCount + CombinationCount(nX) > kMaxColumns) throw UserError("Too many variables!");
    // Each name is repeated in every pair and run it takes part in, some two hundred times for 31
    // predictors: harmless for names of a few words, gigabytes for names of megabytes.
    uint64_t namesBytes = 0;
    for (int32_t c = 2; c <= d.ColCount; ++c)
        namesBytes += d.ColumnNames[static_cast<size_t>(c)].size();
    const uint64_t combinedBytes = CombinationNamesBytes(d);
    // The allowance grows with the predictors' own name bytes, so only names far out of proportion
    // are refused. The message gives whole multiples of 2^20 bytes.
    if (combinedBytes > kCombinedNamesAllowance + kCombinedNamesPerNameByte * namesBytes)
        throw UserError("The names of the combination columns would take " +
                        std::to_string(combinedBytes >> 20) +
                        " MB. Shorten the names of the variables or leave out the combinations.");
    const size_t width = static_cast<size_t>(d.ColCount + CombinationCount(nX)) + 1;
    // resizeKeep keeps the existing values; a table that is already wide enough is left as it is.
    if (d.DataTable.cols() < width) d.DataTable.resizeKeep(static_cast<size_t>(N) + 1, width);
    auto append = [&](const std::vector<int32_t>& cols) {
        // ColCount grows before anything is written, so c is the index of the new column.
        const int32_t c = ++d.ColCount;
        std::string name = "(";
        for (size_t j = 0; j < cols.size(); ++j) {
            if (j) name += "*";
            name += d.ColumnNames[static_cast<size_t>(cols[j])];
        }
        d.ColumnNames[static_cast<size_t>(c)] = name + ")";
        for (int32_t i = 1; i <= N; ++i) {
            // Each row's value is the product of the factor columns in that row.
            Real p = d.DataTable(i, cols[0]);
            for (size_t j = 1; j < cols.size(); ++j) p *= d.DataTable(i, cols[j]);
            d.DataTable(i, c) = p;
        }
        if (factors) factors->push_back(cols);
    };
    // last is fixed before any append, so only the original predictors are combined, never columns
    // appended earlier. With 4 predictors: 6 pairs, 2 runs of three and 1 run of four.
    const int32_t first = 2, last = nX + 1;
    for (int32_t a = first; a <= last; ++a)
        for (int32_t b = a + 1; b <= last; ++b) append({a, b});
    for (int32_t len = 3; len <= nX; ++len)
        for (int32_t a = first; a + len - 1 <= last; ++a) {
            std::vector<int32_t> run;
            for (int32_t c = a; c < a + len; ++c) run.push_back(c);
            append(run);
        }
}

void CompleteImportedDataSet(Session& s) {
    DataSet& d = s.Data;
    CurrentModel& m = s.Model;
    const int32_t N = d.ObsCount;
    // DataColCount keeps the column count from before the combinations are appended.
    d.DataColCount = d.ColCount;
    const int32_t nX = d.ColCount - 1;
    const bool combine = d.CombiEnabled && d.CombiChecked;

    if (combine)
        m.CoefDim = d.ColCount + 2 + CombinationCount(d.ColCount);
    else if (d.CombiEnabled)
        m.CoefDim = d.ColCount + 2;
    else
        m.CoefDim = d.ColCount + 1;
    // AppendCombinationColumns widens the table further when it needs more columns.
    d.DataTable.resizeKeep(static_cast<size_t>(N) + 1, static_cast<size_t>(m.CoefDim));

    std::vector<std::vector<int32_t>> factors;
    // Each data column, the constant column 1 included, starts as a term of its own.
    for (int32_t k = 1; k <= d.ColCount; ++k) factors.push_back({k});

    if (combine && nX >= 2) AppendCombinationColumns(d, &factors);

    // A removed column takes its term along; later columns and their terms move down.
    RemoveConstantColumns(s, [&](int32_t c) {
        // Column c is term c at factors index c-1; factor columns above c shift down by one to
        // follow the renumbered columns.
        factors.erase(factors.begin() + (c - 1));
        for (auto& f : factors)
            for (auto& col : f)
                if (col > c) --col;
    });
    setTerms(s, factors);

    // Each column left after removal has one coefficient.
    m.CoefCount = d.ColCount;
    m.FirstCoef = 1;
    d.TestCount = TestRowCount(N, s.Settings.TestFraction, s.Settings.TestSetMode);
    d.TrainCount = N - d.TestCount;

    if (s.Settings.TestSetMode && s.Settings.TestRandom && d.TestCount > 0) {
        DrawRandomSample(d.TestCount, N, d.TestRows, s.Rng);
        // isTest marks the drawn row numbers, so the order within TestRows does not matter.
        std::vector<uint8_t> isTest(static_cast<size_t>(N) + 1, 0);
        for (int32_t t = 1; t <= d.TestCount; ++t) isTest[static_cast<size_t>(d.TestRows[t])] = 1;
        // Rows are copied from the backups, because moving them in place would overwrite rows not
        // yet moved.
        d.DataTableBackup = d.DataTable;
        d.YValuesBackup = d.YValues;
        d.WeightsBackup = d.Weights;
        int32_t pos = 0;
        auto moveRow = [&](int32_t from) {
            ++pos;
            for (int32_t c = 1; c <= d.ColCount; ++c)
                d.DataTable(pos, c) = d.DataTableBackup(from, c);
            d.YValues[static_cast<size_t>(pos)] = d.YValuesBackup[static_cast<size_t>(from)];
            d.Weights[static_cast<size_t>(pos)] = d.WeightsBackup[static_cast<size_t>(from)];
        };
        // Training rows come first, then test rows, each group in sheet order, so the test rows
        // take the last TestCount positions.
        for (int32_t i = 1; i <= N; ++i)
            if (!isTest[static_cast<size_t>(i)]) moveRow(i);
        for (int32_t i = 1; i <= N; ++i)
            if (isTest[static_cast<size_t>(i)]) moveRow(i);
        d.DataTableBackup.clear();
        d.YValuesBackup.clear();
        d.WeightsBackup.clear();
    }

    // The design matrix starts as a copy of the final data table.
    m.DesignX = d.DataTable;
    s.Stats.YPredicted.assign(static_cast<size_t>(N) + 1, 0);
}

}  // namespace velmora
