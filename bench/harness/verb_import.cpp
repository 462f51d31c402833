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
#include "harness_util.h"

namespace velmora::bench {

namespace {

class ImportScanHost : public ImportHost {
  public:
    ImportScanHost(Session& s, const Args& args) : s_(s), args_(args) {}

    void SetIdleState(bool) override {}
    void ShowProgress(double, double) override {}
    void ProcessEvents() override {}
    void ShowBusyCursor() override {}
    void RestoreCursor() override {}
    int OpenFilterIndex() override { return filterIndex_; }
    void SetOpenFilterIndex(int index) override { filterIndex_ = index; }
    std::optional<int32_t> ChooseWorksheet(const std::vector<std::string>& names,
                                           int32_t active) override {
        sheetNames_ = names;
        sheet_ = args_.Int("sheet", active, 0, static_cast<int64_t>(names.size()) - 1);
        return static_cast<int32_t>(sheet_);
    }
    bool AskAddColumnNames() override { return false; }  // "Leave"
    void Warning(const std::string& text) override { lastMessage_ = text; }
    void Information(const std::string& text) override { lastMessage_ = text; }
    std::optional<InputDataResult> RunInputDataDialog(const std::string&, const Worksheet& sheet,
                                                      const ListChoices*) override {
        if (sheetNames_.empty()) {
            sheetNames_.push_back(sheet.Name());
            args_.Int("sheet", 0, 0, 0);  // only sheet 0 exists
        }
        json_ = Json(sheet);
        return std::nullopt;
    }
    void SetMetricTitle(const std::string&) override {}
    void SetGraphTypes(const std::vector<std::string>&) override {}
    WindowControls& Window() override { return window_; }

    const std::string& Result() const { return json_; }
    const std::string& LastMessage() const { return lastMessage_; }

  private:
    std::string Json(const Worksheet& sheet) const {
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
                const Cell* cell = sheet.CellAt(r, c);
                if (c) json += ",";
                json += cell && cell->type == CellType::Number ? RealJson(cell->number) : "null";
            }
            json += "]";
        }
        json += "],\"usable\":[";
        for (int32_t c = 0; c < cols; ++c)
            json += std::string(c ? "," : "") +
                    (im.ImportColNumeric[static_cast<size_t>(c)] ? "true" : "false");
        return json + "]}\n";
    }

    Session& s_;
    const Args& args_;
    NoWindowControls window_;
    int filterIndex_ = 6;  // "All files": the extension chooses the reader
    std::vector<std::string> sheetNames_;
    int64_t sheet_ = 0;
    std::string lastMessage_;
    std::string json_;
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
    if (host.Result().empty())
        throw HarnessError(
            *path + ": " +
            (host.LastMessage().empty() ? std::string("not imported") : host.LastMessage()));
    std::fputs(host.Result().c_str(), stdout);
    return 0;
}

const VerbRegistration kRegistration({"import", "--data FILE [--sheet N]", RunImport});

}  // namespace

}  // namespace velmora::bench
