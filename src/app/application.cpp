#include "app/application.h"

#include <QMessageBox>
#include <clocale>
#include <exception>

#include "data/errors.h"
#include "data/process_start.h"
#include "ui/common/app_info.h"
#include "ui/common/dialogs.h"

namespace velmora {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    PrepareProcess();
    // QApplication sets the C library's locale from the environment; the core prints and parses
    // numbers itself and must see the neutral one.
    std::setlocale(LC_NUMERIC, "C");
    // The settings store is found through this name, so it is set before anything reads it.
    setApplicationName(kAppTitle);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Report(QString::fromStdString(ErrorText(e, kUnexpectedErrorText)));
    } catch (...) {
        Report(QString(kUnexpectedErrorText));
    }
    return false;
}

void Application::Report(const QString& text) {
    // A box runs its own event loop; an error thrown from inside it must not open a second one.
    if (reporting_) return;
    reporting_ = true;
    try {
        if (dialogs_)
            dialogs_->Error(activeWindow(), text);
        else
            QMessageBox::critical(activeWindow(), kAppTitle, text);
    } catch (...) {
    }
    reporting_ = false;
}

}  // namespace velmora
