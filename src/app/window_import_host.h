// The import's view of the main window: busy state, progress and Esc, the open dialog's filter,
// the worksheet and Input Data dialogs, message boxes and the controls the import sets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/import.h"

namespace velmora {

class MainWindow;

// Stand-ins for the two modal dialogs of an import, for running the Open command offscreen.
// An empty function means the real dialog.
struct ImportDialogHooks {
    std::function<std::optional<InputDataResult>(const std::string& caption, const Worksheet& sheet,
                                                 const ListChoices* restore)>
        inputData;
    std::function<std::optional<int32_t>(const std::vector<std::string>& names, int32_t active)>
        worksheet;
};

class WindowImportHost : public ImportHost {
  public:
    explicit WindowImportHost(MainWindow& window);

    void SetIdleState(bool idle) override;
    void ShowProgress(double done, double total) override;
    void ProcessEvents() override;
    void ShowBusyCursor() override;
    void RestoreCursor() override;
    int OpenFilterIndex() override;
    void SetOpenFilterIndex(int index) override;
    std::optional<int32_t> ChooseWorksheet(const std::vector<std::string>& names,
                                           int32_t active) override;
    bool AskAddColumnNames() override;
    void Warning(const std::string& text) override;
    void Information(const std::string& text) override;
    std::optional<InputDataResult> RunInputDataDialog(const std::string& caption,
                                                      const Worksheet& sheet,
                                                      const ListChoices* restore) override;
    void SetMetricTitle(const std::string& title) override;
    void SetGraphTypes(const std::vector<std::string>& items) override;
    WindowControls& Window() override;

  private:
    MainWindow& window_;
    long long shownPercent_ = -1;  // the scan reports every cell; the display changes per percent
};

}  // namespace velmora
