// Settings: the dialog kept for the whole run, and what OK changes in the model on show.
#include "app/cpu_info.h"
#include "app/main_window.h"
#include "app/result_grids.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/vif.h"
#include "ui/settings/settings_dialog.h"

namespace velmora {

SettingsDialog& MainWindow::SettingsForm() {
    if (!forms_.frmSettings)
        forms_.frmSettings = new SettingsDialog(session_, GetProcessorCount(), this);
    return *forms_.frmSettings;
}

void MainWindow::SettingsBtnClick() {
    SettingsDialog& dialog = SettingsForm();
    const QMetaObject::Connection help =
        connect(&dialog, &SettingsDialog::HelpRequested, this,
                [this](const QString& page) { OpenHelpPage(page); });
    const int result = dialog.exec();
    disconnect(help);
    if (result != QDialog::Accepted || session_.List.ModelCount == 0) return;

    // The confidence limits, p-value verdicts and the removal candidate depend on alpha, and
    // the report quotes alpha: all of it is computed again rather than shown with the old level.
    ShowBusyCursor();
    FitModel(session_, true, true, &Pool());
    ApplyRemoveCommand(ComputeCoefStats(session_));
    if (session_.Settings.OptComputeVIF) ComputeVIFs(session_, Pool());
    ShowStatistics(session_, StatsView());
    RestoreCursor();
}

}  // namespace velmora
