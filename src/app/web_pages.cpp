/*
 * Reads the help base and home page from an INI file, keeping the built-in addresses for anything
 * that is not a web address, and builds help page addresses under that base. A page is opened
 * through the desktop's URL handler, and WebPageFailureText gives the text to show when that
 * returns false.
 */
#include "app/web_pages.h"

#include <QDesktopServices>
#include <QSettings>

#include "app/settings_store.h"
#include "ui/common/app_info.h"

namespace velmora {

namespace {

// Only web pages: an edited settings file must not make Help open a local file or program.
bool IsWebAddress(const QString& text) {
    // StrictMode makes text with characters a URL may not hold invalid instead of corrected, so it
    // is rejected below.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == "https" || url.scheme() == "http") &&
           !url.host().isEmpty();
}

}  // namespace

WebAddresses LoadWebAddresses(const QString& iniPath) {
    WebAddresses out{kDefaultHelpBase, kDefaultHomePage};
    // A path that is not a regular file gives the built-in addresses without QSettings ever
    // opening it.
    if (iniPath.isEmpty() || !IsSettingsFile(iniPath)) return out;
    QSettings ini(iniPath, QSettings::IniFormat);
    const QString help = ini.value("Web/HelpBase").toString().trimmed();
    const QString home = ini.value("Web/HomePage").toString().trimmed();
    if (IsWebAddress(help)) out.helpBase = help;
    if (IsWebAddress(home)) out.homePage = home;
    while (out.helpBase.endsWith('/')) out.helpBase.chop(1);
    return out;
}

QUrl HelpPageUrl(const QString& base, int versionNumber, const QString& page) {
    // Version 7 gives "07", so the path is ".../help-076/page".
    const QString version = QString::number(versionNumber).rightJustified(2, '0');
    return QUrl(base + "/help-" + version + "6/" + page);
}

bool OpenWebPage(const QUrl& url) { return url.isValid() && QDesktopServices::openUrl(url); }

QString WebPageFailureText(const QUrl& url) {
    return "No web browser could be opened for this page:\n\n" + url.toString() +
           "\n\nPlease open the address in your browser.";
}

}  // namespace velmora
