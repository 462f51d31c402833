// A screen of a chosen size for window tests that depend on it. The offscreen platform reads its
// screens from a JSON file named in the platform argument; call UseOffscreenScreen from the test
// class's static initMain(), which runs before the application object is created. On any other
// platform the real screen stays.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

namespace velmora::testing {

inline void UseOffscreenScreen(int width, int height) {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") return;
    // The process id keeps tests run side by side apart; the file is removed at exit.
    static const QString path =
        QDir::temp().filePath(QString("velmora_screen_%1.json").arg(::getpid()));
    static const struct Remover {
        ~Remover() { QFile::remove(path); }
    } remover;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QString(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2}]})")
                .arg(width)
                .arg(height)
                .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toUtf8());
}

}  // namespace velmora::testing
