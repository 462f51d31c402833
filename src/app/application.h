// The application object. Besides the usual, it is the last guard against an exception escaping
// an event handler: every command catches its own, and whatever still slips through is shown
// here and the event loop goes on.
#pragma once

#include <QApplication>

namespace velmora {

class Dialogs;

class Application : public QApplication {
  public:
    Application(int& argc, char** argv);

    // Where uncaught errors are shown; without one, a plain message box.
    void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    void Report(const QString& text);

    Dialogs* dialogs_ = nullptr;
    bool reporting_ = false;
};

}  // namespace velmora
