#include "app/browser_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace velmora {

BrowserLauncher::BrowserLauncher(QString program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {}

BrowserLauncher::~BrowserLauncher() {
    if (!handling_) return;
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
}

bool BrowserLauncher::Available() const {
    if (program_.contains('/')) return QFileInfo(program_).isExecutable();
    return !QStandardPaths::findExecutable(program_).isEmpty();
}

void BrowserLauncher::HandleWebAddresses() {
    QDesktopServices::setUrlHandler("https", this, "open");
    QDesktopServices::setUrlHandler("http", this, "open");
    handling_ = true;
}

void BrowserLauncher::open(const QUrl& url) {
    // Without a parent: deleting a running QProcess kills it, and with it perhaps the browser.
    auto* process = new QProcess();
    process->setProgram(program_);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A crash also ends in finished(), which reports it.
    connect(process, &QProcess::errorOccurred, this, [this, url](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) emit failed(url);
    });
    connect(process, &QProcess::finished, this, [this, url](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) emit failed(url);
    });
    // Gone once it has ended, also when the launcher has gone first.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) process->deleteLater();
    });
    process->start();
}

}  // namespace velmora
