#include "data/import.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <new>

#include "data/dataset_builder.h"
#include "data/errors.h"
#include "data/file_names.h"
#include "data/message_text.h"
#include "data/session_stash.h"
#include "data/settings_rules.h"

namespace velmora {

namespace {

// The cursor goes back to normal on every way out of the import, however it ends.
class CursorGuard {
  public:
    explicit CursorGuard(ImportHost& host) : host_(host) { host_.ShowBusyCursor(); }
    ~CursorGuard() { host_.RestoreCursor(); }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

  private:
    ImportHost& host_;
};

std::string GeneratedName(int32_t col) { return "var" + std::to_string(col + 1); }

// "Incorrect data for the variable "a", the variable "b"!" in one box; a sheet of many such
// columns names the first few and counts the rest.
std::string IncorrectDataText(const std::vector<std::string>& names) {
    std::string text = std::string(kReadErrorText) + "\nIncorrect data for ";
    const size_t listed = std::min(names.size(), kNoticesPerBox);
    for (size_t i = 0; i < listed; ++i) text += "the variable \"" + QuotedText(names[i]) + "\", ";
    if (names.size() > listed)
        text += "and " + std::to_string(names.size() - listed) + " more variables, ";
    text.resize(text.size() - 2);
    return text + "!\n\nCheck the data.";
}

// Puts the previous choice back by column name. Names may repeat in a sheet, so each name
// checks as many list items, in list order, as it was checked before.
ListChoices RestoreByName(const ImportState& im) {
    ListChoices restore;
    const size_t count = static_cast<size_t>(im.ImportMapTop + 1);
    restore.xChecked.assign(count, 0);
    std::map<std::string, int> wanted;
    for (const std::string& name : im.ImportXCheckedNames) ++wanted[name];
    for (size_t j = 0; j < count; ++j) {
        const std::string& name = im.ImportColNames[static_cast<size_t>(im.ImportColMap[j])];
        if (auto it = wanted.find(name); it != wanted.end() && it->second > 0) {
            restore.xChecked[j] = 1;
            --it->second;
        }
    }
    if (!im.ImportYName.empty())
        for (size_t j = 0; j < count; ++j)
            if (im.ImportColNames[static_cast<size_t>(im.ImportColMap[j])] == im.ImportYName) {
                restore.yIndex = static_cast<int32_t>(j);
                break;
            }
    return restore;
}

void CheckResult(const InputDataResult& r, int32_t listSize) {
    if (static_cast<int32_t>(r.xChecked.size()) > listSize || r.yIndex < 0 ||
        r.yIndex >= listSize || r.weightIndex < -1 || r.weightIndex >= listSize)
        throw UserError("The Input Data dialog returned a choice outside its lists.");
}

// Step 19 of the import: the options of the confirmed dialog.
void TakeOverOptions(Session& s, const InputDataResult& r, int32_t checkedCount, ImportHost& host) {
    SearchSettings& set = s.Settings;
    try {
        set.OptComputeVIF = r.computeVIF;
        set.TestSetMode = r.testPercent == 0 ? false : r.testChecked;
        if (set.TestSetMode) {
            set.TestFraction = static_cast<float>(r.testPercent / 100);
            set.TestRandom = r.testRandom;
        }
        host.SetMetricTitle(set.TestSetMode ? "Test/Data RMSE" : "Pearson");
        SetSearchOption(set, r.searchOption);
        set.AddCombinations = r.combiChecked;
        set.Alpha = r.alpha;
        s.Model.FirstCoef = 1;
        set.LogLinear = r.logLinear;

        ImportState& im = s.Import;
        const size_t listSize = static_cast<size_t>(im.ImportMapTop + 1);
        im.ImportXChecked.assign(static_cast<size_t>(im.ImportColCount), 0);
        im.ImportXCheckedNames.clear();
        for (size_t j = 0; j < listSize && j < r.xChecked.size(); ++j) {
            im.ImportXChecked[j] = r.xChecked[j] ? 1 : 0;
            if (r.xChecked[j])
                im.ImportXCheckedNames.push_back(
                    im.ImportColNames[static_cast<size_t>(im.ImportColMap[j])]);
        }
        im.ImportYIndex = r.yIndex;
        im.ImportYName = im.ImportColNames[static_cast<size_t>(im.ImportColMap[r.yIndex])];

        std::vector<std::string> graphs;
        if (checkedCount == 1) graphs.push_back("Fit line");
        for (const char* item : {"Observed vs Predicted", "Residuals ", "Standardized Residuals",
                                 "Histogram", "Q-Q Plot & Normality"})
            graphs.push_back(item);
        host.SetGraphTypes(graphs);
    } catch (const std::bad_alloc&) {
        throw;  // no fault of the options'
    } catch (const std::exception&) {
        set.OptComputeVIF = true;
        set.Alpha = 0.05;
        s.Model.FirstCoef = 1;
        set.AddCombinations = true;
        set.TestSetMode = false;
        set.TestFraction = 0.25f;
        SetSearchOption(set, 0);
        set.LogLinear = false;
    }
}

}  // namespace

std::string CleanColumnName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // C1 controls
            out += ' ';
            ++i;
        } else if (c == 0xE2 && next == 0x80 && i + 2 < name.size() &&
                   (name[i + 2] == '\xA8' || name[i + 2] == '\xA9')) {  // U+2028, U+2029
            out += ' ';
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int FilterIndexForExtension(const std::string& fileName, int fallback) {
    int index = 1;
    for (const char* ext : {".vmr", ".csv", ".xlsx", ".xls", ".txt"}) {
        if (HasExtension(fileName, ext)) return index;
        ++index;
    }
    return fallback;
}

Workbook ReadWorkbookByFilter(const std::string& fileName, int filterIndex, char decimalSep) {
    // A wider sheet is refused anyway: a delimited file says so at its first value too far right
    // rather than after a row of millions of cells is stored.
    ReadLimits limits;
    limits.maxColumns = kMaxSheetColumns;
    switch (filterIndex) {
        case 2:
            if (decimalSep == ',') return ReadDelimitedFile(fileName, ';', ',', limits);
            if (decimalSep == '.') return ReadDelimitedFile(fileName, ',', '.', limits);
            break;
        case 3:
            return ReadXlsxFile(fileName, decimalSep, limits);
        case 4:
            // By the extension first, so a workbook saved under the wrong filter still opens.
            try {
                return ReadDataFile(fileName, decimalSep, limits);
            } catch (const TooManyColumnsError&) {
                throw;
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                // An .xls file was just read as XLS: reading it again would only repeat the
                // refusal at the same cost.
                if (HasExtension(fileName, ".xls")) throw;
                return ReadXlsFile(fileName, decimalSep, limits);
            }
        case 5:
            return ReadDelimitedFile(fileName, '\t', '.', limits);
        default:
            break;
    }
    throw UserError("The file type is not one that can be imported (.csv, .txt, .xlsx, .xls).");
}

std::string ModelLogFileName(const std::string& fileName, const std::tm& t) {
    const auto slash = fileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d.%02d.%02d %02d.%02d.%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return folder + stamp + ".log.csv";
}

void CopyDataTableToDesign(Session& s, std::size_t width) {
    const Matrix& table = s.Data.DataTable;
    Matrix& design = s.Model.DesignX;
    const std::size_t rows = static_cast<std::size_t>(s.Data.ObsCount) + 1;
    design.resize(rows, width, 0.0L);
    const std::size_t copied = std::min(width, table.cols());
    for (std::size_t i = 0; i < rows && i < table.rows(); ++i)
        std::copy_n(table.row(i), copied, design.row(i));
}

ImportOutcome ImportDataFile(Session& s, const std::string& fileName, ImportHost& host,
                             SessionStash* kept) {
    AppState& app = s.App;
    ImportState& im = s.Import;
    CursorGuard cursor(host);

    // Reading the file.
    const int chosenFilter = host.OpenFilterIndex();
    int filter = chosenFilter;
    if (app.ReloadMode || filter == 6) filter = FilterIndexForExtension(fileName, filter);
    host.SetOpenFilterIndex(filter);
    Workbook book;
    try {
        book = ReadWorkbookByFilter(fileName, filter, app.DecimalSep);
    } catch (const TooManyColumnsError&) {
        // What a sheet read whole would have met below.
        host.SetOpenFilterIndex(chosenFilter);
        host.RestoreCursor();
        host.Warning(kTooManyVariablesText);
        return ImportOutcome::Refused;
    }
    if (book.Sheets.empty()) throw UserError("The file holds no worksheet.");

    if (book.Sheets.size() >= 2) {
        std::vector<std::string> names;
        for (const Worksheet& sheet : book.Sheets) names.push_back(sheet.Name());
        const auto chosen = host.ChooseWorksheet(names, book.ActiveSheet);
        if (!chosen) return ImportOutcome::Cancelled;
        if (*chosen < 0 || *chosen >= static_cast<int32_t>(book.Sheets.size()))
            throw UserError("No such worksheet.");
        book.ActiveSheet = *chosen;
    } else {
        book.ActiveSheet = 0;
    }
    Worksheet& sheet = book.Sheets[static_cast<size_t>(book.ActiveSheet)];

    im.ImportRowCount = sheet.LastUsedRow() + 1;
    im.ImportColCount = sheet.LastUsedCol() + 1;
    host.SetOpenFilterIndex(chosenFilter);
    if (im.ImportRowCount == 0 || im.ImportColCount == 0) {
        host.RestoreCursor();
        host.Warning(kNoDataText);
        return ImportOutcome::Refused;
    }
    if (im.ImportColCount > kMaxSheetColumns) {
        host.RestoreCursor();
        host.Warning(kTooManyVariablesText);
        return ImportOutcome::Refused;
    }

    // The header row. Line breaks in a name would break the lines of the files that store it.
    auto fillHeader = [&] {
        for (int32_t c = 0; c < im.ImportColCount; ++c) {
            const std::string text = sheet.CellText(0, c);
            if (text.empty()) {
                sheet.WriteText(0, c, GeneratedName(c));
            } else if (const std::string clean = CleanColumnName(text); clean != text) {
                sheet.WriteText(0, c, clean);
            }
        }
    };
    fillHeader();
    bool numericHeader = true;
    for (int32_t c = 0; c < im.ImportColCount && numericHeader; ++c) {
        double value = 0;
        numericHeader = sheet.ReadNumber(0, c, value, app.DecimalSep);
    }
    if (numericHeader && host.AskAddColumnNames()) {
        sheet.InsertEmptyFirstRow();
        im.ImportRowCount = sheet.LastUsedRow() + 1;
        fillHeader();
    }

    host.RestoreCursor();
    // A sheet with a header and nothing under it would reach the dialog with nothing to fit.
    if (im.ImportRowCount < 2) {
        host.Warning(kNoDataRowsText);
        return ImportOutcome::Refused;
    }

    // Finding the usable columns.
    const int32_t cols = im.ImportColCount;
    const int32_t dataRows = im.ImportRowCount - 1;
    host.SetIdleState(false);
    s.Run.AbortRequested = false;
    const size_t width = static_cast<size_t>(cols);
    im.ImportColNames.resize(width);
    im.ImportColNumeric.resize(width);
    im.ImportColMap.resize(width);
    im.ImportXChecked.resize(width);
    for (int32_t c = 0; c < cols; ++c) {
        im.ImportColNames[static_cast<size_t>(c)] = sheet.CellText(0, c);
        im.ImportColNumeric[static_cast<size_t>(c)] = 1;
    }
    const double total = static_cast<double>(cols) * dataRows;
    for (int32_t c = 0; c < cols; ++c) {
        const size_t k = static_cast<size_t>(c);
        try {
            im.ImportColMin[k] = im.ImportColMax[k] = sheet.NumericValue(1, c);
            host.ProcessEvents();
            for (int32_t r = 1; r <= dataRows; ++r) {
                host.ShowProgress(static_cast<double>(dataRows) * c + r, total);
                host.ShowBusyCursor();
                if (s.Run.AbortRequested) {
                    host.SetIdleState(true);
                    s.Run.AbortRequested = false;
                    host.Information(kImportAbortedText);
                    return ImportOutcome::Cancelled;
                }
                // Number cells are finite; anything else would upset the extremes.
                const double value = sheet.NumericValue(r, c);
                if (sheet.TypeAt(r, c) != CellType::Number || !std::isfinite(value)) {
                    // Nothing further down can make the column usable again: the rest of it is
                    // passed over, so a sheet of many empty rows is not walked cell by cell.
                    im.ImportColNumeric[k] = 0;
                    if (r < dataRows)
                        host.ShowProgress(static_cast<double>(dataRows) * (c + 1), total);
                    break;
                }
                if (value > im.ImportColMax[k]) im.ImportColMax[k] = value;
                if (value < im.ImportColMin[k]) im.ImportColMin[k] = value;
            }
        } catch (const std::bad_alloc&) {
            throw;  // no fault of the column's
        } catch (const std::exception&) {
            im.ImportColNumeric[k] = 0;
        }
    }
    host.SetIdleState(true);
    host.ProcessEvents();

    std::vector<std::string> incorrect;
    for (int32_t c = 0; c < cols; ++c)
        if (!im.ImportColNumeric[static_cast<size_t>(c)])
            incorrect.push_back(im.ImportColNames[static_cast<size_t>(c)]);
    if (!incorrect.empty() && !app.ReloadMode) host.Warning(IncorrectDataText(incorrect));
    std::vector<std::string> constant;
    for (int32_t c = 0; c < cols; ++c) {
        const size_t k = static_cast<size_t>(c);
        if (im.ImportColNumeric[k] && im.ImportColMax[k] - im.ImportColMin[k] == 0) {
            im.ImportColNumeric[k] = 0;
            constant.push_back("The variable \"" + QuotedText(im.ImportColNames[k]) +
                               "\" is constant!");
        }
    }
    if (!constant.empty() && !app.ReloadMode) host.Warning(GatheredNotices(constant));

    im.ImportMapTop = -1;
    for (int32_t c = 0; c < cols; ++c)
        if (im.ImportColNumeric[static_cast<size_t>(c)])
            im.ImportColMap[static_cast<size_t>(++im.ImportMapTop)] = c;

    std::optional<ListChoices> restore;
    if (app.ReloadMode) restore = RestoreByName(im);
    app.ReloadMode = false;

    // The dialog stores the formula collection it confirms: the copy is taken before it, and a
    // dialog that ends without a choice puts it back like any other way out.
    SessionStash own;
    SessionStash& stash = kept ? *kept : own;
    stash.KeepSettings(s);
    std::optional<InputDataResult> chosen;
    try {
        chosen = host.RunInputDataDialog("Input Data [" + fileName + "]", sheet,
                                         restore ? &*restore : nullptr);
    } catch (...) {
        stash.PutBack(s);
        throw;
    }
    if (!chosen) {
        stash.PutBack(s);
        return ImportOutcome::Cancelled;
    }
    const InputDataResult& r = *chosen;
    const int32_t listSize = im.ImportMapTop + 1;
    CheckResult(r, listSize);

    // Taking over the choices: the previous data wait aside until the import is complete, and
    // every way out other than Imported puts them back.
    stash.KeepContents(s);
    ResetSessionData(s);
    try {
        const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm local{};
        localtime_r(&now, &local);
        app.LogFileName = ModelLogFileName(fileName, local);
        s.Data.ObsCount = dataRows;

        DataChoices choices;
        for (int32_t j = 0; j < static_cast<int32_t>(r.xChecked.size()); ++j)
            if (r.xChecked[static_cast<size_t>(j)])
                choices.xColumns.push_back(im.ImportColMap[static_cast<size_t>(j)]);
        const int32_t checkedCount = static_cast<int32_t>(choices.xColumns.size());
        TakeOverOptions(s, r, checkedCount, host);
        s.Data.CombiEnabled = r.combiEnabled;
        s.Data.CombiChecked = r.combiChecked;

        if (checkedCount > kMaxColumns - 1) {
            stash.PutBack(s);
            host.Warning(kTooManyVariablesText);
            return ImportOutcome::RefusedAfterReset;
        }

        choices.yColumn = im.ImportColMap[static_cast<size_t>(r.yIndex)];
        if (r.weightIndex >= 0)
            choices.weightColumn = im.ImportColMap[static_cast<size_t>(r.weightIndex)];
        choices.logLinear = s.Settings.LogLinear;
        host.ShowBusyCursor();
        std::vector<std::string> problems;
        const bool complete = FillDataSet(s, sheet, choices, im.ImportColNames, problems);
        if (!problems.empty()) host.Warning(GatheredNotices(problems));
        if (!complete) {
            stash.PutBack(s);
            return ImportOutcome::PartlyRead;
        }
    } catch (...) {
        stash.PutBack(s);
        throw;
    }
    // With `kept` the caller goes on with the open and resets the controls once it is complete.
    if (!kept) ResetWindowControls(host.Window());
    return ImportOutcome::Imported;
}

}  // namespace velmora
