#include "app/web_pages.h"

#include <QDesktopServices>
#include <QSettings>

#include "data/errors.h"
#include "ui/common/app_info.h"

namespace velmora {

WebAddresses LoadWebAddresses(const QString& iniPath) {
    WebAddresses out{kDefaultHelpBase, kDefaultHomePage};
    if (iniPath.isEmpty()) return out;
    QSettings ini(iniPath, QSettings::IniFormat);
    const QString help = ini.value("Web/HelpBase").toString().trimmed();
    const QString home = ini.value("Web/HomePage").toString().trimmed();
    if (!help.isEmpty()) out.helpBase = help;
    if (!home.isEmpty()) out.homePage = home;
    while (out.helpBase.endsWith('/')) out.helpBase.chop(1);
    return out;
}

QUrl HelpPageUrl(const QString& base, int versionNumber, const QString& page) {
    const QString version = QString::number(versionNumber).rightJustified(2, '0');
    return QUrl(base + "/help-" + version + "6/" + page);
}

void OpenWebPage(const QUrl& url) {
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        throw UserError("The web page " + url.toString().toStdString() + " could not be opened.");
}

}  // namespace velmora
