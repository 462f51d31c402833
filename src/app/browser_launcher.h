// Opens web pages with the desktop's opener program (xdg-open) and notices when it fails.
//
// The desktop's own route starts the opener without waiting for it, so an opener that finds no
// browser leaves the user with nothing but a line on stderr. Run as the handler of web addresses,
// this launcher keeps watching the opener and reports each page that no browser took.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace velmora {

class BrowserLauncher : public QObject {
    Q_OBJECT
  public:
    explicit BrowserLauncher(QString program = "xdg-open", QObject* parent = nullptr);
    ~BrowserLauncher() override;

    // Whether the opener program can be found (a bare name on the search path).
    bool Available() const;
    // Makes this launcher the handler of http and https addresses of QDesktopServices::openUrl,
    // until it is destroyed.
    void HandleWebAddresses();

  public slots:
    // Starts the opener with the address as its only argument, never through a shell, and does
    // not wait for it. The opener outlives the program: the browser it starts must stay open.
    void open(const QUrl& url);

  signals:
    // The opener could not be started, crashed or ended with a non-zero status.
    void failed(const QUrl& url);

  private:
    QString program_;
    bool handling_ = false;
};

}  // namespace velmora
