// Help pages, web links and About.
#include "app/browser_launcher.h"
#include "app/main_window.h"
#include "ui/common/dialogs.h"

namespace velmora {

void MainWindow::OpenHelpPage(const QString& page) {
    OpenURL(HelpPageUrl(web_.helpBase, session_.App.VersionNumber, page));
}

// Reported here and never thrown: Help stays available while a search runs, and an error passing
// through a command would end the busy state under the running search.
void MainWindow::OpenURL(const QUrl& url) {
    if (!urlOpener_(url)) WebPageFailed(url);
}

void MainWindow::WebPageFailed(const QUrl& url) { dialogs_.Warning(this, WebPageFailureText(url)); }

void MainWindow::UseBrowserLauncher(BrowserLauncher& launcher) {
    launcher.HandleWebAddresses();
    connect(&launcher, &BrowserLauncher::failed, this, &MainWindow::WebPageFailed);
}

void MainWindow::AboutIClick() {
    const AppState& app = session_.App;
    dialogs_.Information(this, QString("%1 %2%3\n\nAutomated curve fitting and multiple "
                                       "nonlinear regression.")
                                   .arg(kAppName, QString::fromStdString(app.VersionText),
                                        QString::fromStdString(app.VersionBuild)));
}

}  // namespace velmora
