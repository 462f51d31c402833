#include <QApplication>
#include <chrono>
#include <clocale>

#include "app/main_window.h"
#include "data/session.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The core formats and parses numbers itself; keep the C library's numeric locale neutral.
    std::setlocale(LC_NUMERIC, "C");
    velmora::Session session;
    session.Rng.seed(
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    velmora::MainWindow window(session);
    window.show();
    return app.exec();
}
