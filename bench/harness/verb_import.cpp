// import --data FILE [--sheet N]
// The worksheet as the program's import sees it, up to the Input Data dialog: the sheet names,
// the column names (with the generated "var" + n for empty header cells), every data cell as a
// number or null, and which columns the dialog would offer (every data cell a number, and not
// all equal). The import runs as in the window; the dialog is cancelled once it is reached.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/errors.h"
#include "data/import.h"
#include "data/workbook.h"
#include "data_options.h"
#include "harness_util.h"

namespace velmora::bench {

namespace {

// Stops at the Input Data dialog, where the import has scanned every column, and keeps the
// sheet as the importer read it.
class ImportScanHost : public QuietImportHost {
  public:
    using QuietImportHost::QuietImportHost;

    std::optional<InputDataResult> RunInputDataDialog(const std::string&, const Worksheet& sheet,
                                                      const ListChoices*) override {
        if (sheetNames_.empty()) {
            sheetNames_.push_back(sheet.Name());
            args_.Int("sheet", 0, 0, 0);  // only sheet 0 exists
        }
        WriteJson(sheet);
        reached_ = true;
        return std::nullopt;
    }
    bool Reached() const { return reached_; }

  private:
    // Written a piece at a time: a sheet of many rows would otherwise be held as text whole.
    void WriteJson(const Worksheet& sheet) const {
        const ImportState& im = s_.Import;
        const int32_t rows = im.ImportRowCount - 1, cols = im.ImportColCount;
        std::string json = "{\"sheets\":[";
        for (size_t k = 0; k < sheetNames_.size(); ++k)
            json += (k ? "," : "") + JsonString(sheetNames_[k]);
        json += "],\"sheet\":" + std::to_string(sheet_) + ",\"names\":[";
        for (int32_t c = 0; c < cols; ++c)
            json += (c ? "," : "") + JsonString(im.ImportColNames[static_cast<size_t>(c)]);
        json += "],\"rows\":" + std::to_string(rows) + ",\"columns\":" + std::to_string(cols) +
                ",\"values\":[";
        for (int32_t r = 1; r <= rows; ++r) {
            json += r > 1 ? ",[" : "[";
            for (int32_t c = 0; c < cols; ++c) {
                if (c) json += ",";
                json += sheet.TypeAt(r, c) == CellType::Number ? RealJson(sheet.NumericValue(r, c))
                                                               : "null";
            }
            json += "]";
            if (json.size() > (1 << 16)) {
                std::fputs(json.c_str(), stdout);
                json.clear();
            }
        }
        json += "],\"usable\":[";
        for (int32_t c = 0; c < cols; ++c)
            json += std::string(c ? "," : "") +
                    (im.ImportColNumeric[static_cast<size_t>(c)] ? "true" : "false");
        std::fputs((json + "]}\n").c_str(), stdout);
    }

    bool reached_ = false;
};

int RunImport(std::span<const std::string> tokens) {
    const Args args(tokens, {.valued = {"data", "sheet"}});
    const auto path = args.Value("data");
    if (!path) throw HarnessError("--data FILE is required");

    auto session = std::make_unique<Session>();
    session->App.DecimalSep = '.';
    ImportScanHost host(*session, args);
    try {
        ImportDataFile(*session, *path, host);
    } catch (const UserError& e) {
        throw HarnessError(*path + ": " + e.what());
    }
    if (!host.Reached())
        throw HarnessError(
            *path + ": " +
            (host.LastMessage().empty() ? std::string("not imported") : host.LastMessage()));
    return 0;
}

const VerbRegistration kRegistration({"import", "--data FILE [--sheet N]", RunImport});

}  // namespace

}  // namespace velmora::bench
