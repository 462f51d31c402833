// Help pages and the home page, opened in the user's default browser.
#pragma once

#include <QString>
#include <QUrl>

namespace velmora {

struct WebAddresses {
    QString helpBase;  // without a trailing "/"
    QString homePage;
};

// Reads group "Web" of the INI file at iniPath; a missing or empty value, or one that is not an
// http or https address, keeps the built-in address. Never writes.
WebAddresses LoadWebAddresses(const QString& iniPath);

// base + "/help-" + versionNumber (at least two digits) + "6/" + page: with version 86 and
// "index.html", ".../help-866/index.html".
QUrl HelpPageUrl(const QString& base, int versionNumber, const QString& page);

// Hands the address to the desktop's URL handler; never starts a process of its own. False when
// the address is not valid or no handler took it.
bool OpenWebPage(const QUrl& url);

// What the user is told when a page could not be opened: the address on a line of its own, so
// that it can be copied into a browser by hand.
QString WebPageFailureText(const QUrl& url);

}  // namespace velmora
