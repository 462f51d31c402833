#include "app/application.h"
#include "app/browser_launcher.h"
#include "app/cpu_info.h"
#include "app/main_window.h"
#include "app/settings_store.h"
#include "data/session.h"
#include "ui/graph/graph_window.h"
#include "ui/app/worksheet_dialog.h"
#include "ui/common/dialogs.h"
#include "ui/search/reduce_dialog.h"
#include "ui/settings/settings_dialog.h"

int main(int argc, char** argv) {
    velmora::Application app(argc, argv);
    velmora::QtDialogs dialogs;
    app.SetDialogs(&dialogs);

    velmora::Session session;
    velmora::MainWindow window(session, velmora::SettingsStore(), dialogs);
    // Created after the main window, which must not touch them while it starts; kept to the end.
    velmora::GraphWindow graphFrm(session, dialogs, &window);
    velmora::ReduceDialog reduceFrm(session, &window);
    velmora::SettingsDialog frmSettings(session, velmora::GetProcessorCount(), &window);
    velmora::WorksheetDialog frmWorksheet(session, &window);
    window.AttachForms({&graphFrm, &reduceFrm, &frmSettings, &frmWorksheet});

    // Web pages through an opener we watch, so that a page no browser took shows its address.
    // Without xdg-open the desktop's own route remains, which reports what it can.
    velmora::BrowserLauncher browser;
    if (browser.Available()) window.UseBrowserLauncher(browser);

    window.show();
    return app.exec();
}
