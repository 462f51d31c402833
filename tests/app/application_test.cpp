/*
 * Checks the Application's start-up settings and how it reports exceptions thrown out of an event
 * handler. A Failing object throws a different kind of value for each user event type. Each test
 * routes dialogs into a recorder through SetDialogs, then compares the error texts it shows.
 */
#include "app/application.h"

#include <QEvent>
#include <QTest>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "recording_dialogs.h"

using namespace velmora;

namespace {

// An object whose event handler fails, as a command slot without its own guard would.
class Failing : public QObject {
  public:
    bool event(QEvent* e) override {
        // The first test expects this runtime_error's own message on screen.
        if (e->type() == QEvent::User) throw std::runtime_error("Calculation error.");
        // A thrown int carries no message; the generic sentence is expected for it.
        if (e->type() == QEvent::User + 1) throw 7;
        if (e->type() == QEvent::User + 2) throw std::bad_alloc();
        if (e->type() == QEvent::User + 3)
            throw std::filesystem::filesystem_error("cannot open",
                                                    std::make_error_code(std::errc::io_error));
        return QObject::event(e);
    }
};

}  // namespace

class ApplicationTest : public QObject {
    Q_OBJECT
  private slots:
    void setsTheTitleAndTheNeutralNumberLocale() {
        QCOMPARE(QCoreApplication::applicationName(), QString("Velmora 8"));
        // The "C" numeric locale keeps a point as the decimal separator whatever the system locale
        // is.
        QCOMPARE(std::string(setlocale(LC_NUMERIC, nullptr)), std::string("C"));
    }

    void anEscapedErrorIsShownAndTheLoopGoesOn() {
        RecordingDialogs dialogs;
        // The static_cast relies on main having built an Application as qApp.
        static_cast<Application*>(qApp)->SetDialogs(&dialogs);
        Failing failing;
        QEvent first(QEvent::User);
        QCoreApplication::sendEvent(&failing, &first);
        QEvent second(static_cast<QEvent::Type>(QEvent::User + 1));
        QCoreApplication::sendEvent(&failing, &second);
        // Detached before the comparisons, so the local recorder is no longer referenced once it
        // goes out of scope.
        static_cast<Application*>(qApp)->SetDialogs(nullptr);
        QCOMPARE(dialogs.Count("error"), 2);
        QCOMPARE(dialogs.messages[0].text, QString("Calculation error."));
        QCOMPARE(dialogs.messages[1].text, QString("An unexpected error occurred."));
    }

    // The library's own words ("std::bad_alloc") tell the user nothing: they get a sentence.
    void theLibrarysFailuresAreToldInWords() {
        RecordingDialogs dialogs;
        static_cast<Application*>(qApp)->SetDialogs(&dialogs);
        Failing failing;
        QEvent memory(static_cast<QEvent::Type>(QEvent::User + 2));
        QCoreApplication::sendEvent(&failing, &memory);
        QEvent system(static_cast<QEvent::Type>(QEvent::User + 3));
        QCoreApplication::sendEvent(&failing, &system);
        static_cast<Application*>(qApp)->SetDialogs(nullptr);
        QCOMPARE(dialogs.Count("error"), 2);
        QCOMPARE(dialogs.messages[0].text, QString("There is not enough memory to do this."));
        // A filesystem_error is expected to get the generic sentence, not its own message.
        QCOMPARE(dialogs.messages[1].text, QString("An unexpected error occurred."));
    }
};

int main(int argc, char** argv) {
    // Built before the tests run, so qApp is the Application they cast to.
    Application app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "application_test.moc"
