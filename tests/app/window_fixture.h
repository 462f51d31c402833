// The main window under test: a fresh settings folder, recorded dialogs, a data set written to
// that folder and opened through the toolbar with a scripted Input Data answer, and helpers that
// answer the modal dialog a command opens. Test classes derive from QObject and WindowFixture and
// call InitWindow / CleanupWindow from their init and cleanup slots.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "app/main_window.h"
#include "recording_dialogs.h"

namespace velmora::testing {

// The answer of a file dialog that accepted `path` with the filter at `filterIndex` (1-based).
inline FileDialogAnswer Chosen(const QString& path, int filterIndex) {
    FileDialogAnswer a;
    a.accepted = true;
    a.fileName = path;
    a.filterIndex = filterIndex;
    return a;
}

// The Input Data answer with the positions in `x` checked and Y from position `y`, no test set.
inline InputDataResult Choice(std::vector<uint8_t> x, int32_t y) {
    InputDataResult r;
    r.xChecked = std::move(x);
    r.yIndex = y;
    r.testChecked = false;
    r.testPercent = 0;
    return r;
}

// A CSV text: the header line, then one line per row of `columns` (all the same length).
template <class Column>
QByteArray CsvText(const QByteArray& header, std::initializer_list<Column> columns) {
    QByteArray csv = header + "\n";
    const size_t rows = columns.size() ? columns.begin()->size() : 0;
    for (size_t i = 0; i < rows; ++i) {
        QByteArray line;
        for (const Column& c : columns) {
            if (!line.isEmpty()) line += ",";
            line += QByteArray::number(static_cast<double>(c[i]));
        }
        csv += line + "\n";
    }
    return csv;
}

// Twelve rows of y on x1 and x2, values that every reader turns into the same extended reals.
inline const RealVec kTwelveX1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
inline const RealVec kTwelveX2 = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
inline const RealVec kTwelveY = {7.5, 5.25, 16, 12.5, 27, 52.75, 30, 58.5, 61, 55.25, 80, 104.5};

// Lets the event loop run until one of its passes delivers no event: layouts, queued calls and
// zero-time timers that post further work are then all done. A wait of some milliseconds would
// be many passes on an idle machine and one on a busy one. False when the events never stop.
inline bool SettleEvents() {
    class Counter : public QObject {
      public:
        int seen = 0;

      protected:
        bool eventFilter(QObject*, QEvent*) override {
            ++seen;
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    bool settled = false;
    for (int pass = 0; pass < 10000 && !settled; ++pass) {
        counter.seen = 0;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settled = counter.seen == 0;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
    return settled;
}

// Runs `act` on the modal dialog as soon as its command has opened it; a dialog still open
// afterwards is cancelled, so a failed step cannot leave the test waiting.
inline void WhenModal(const std::function<void(QDialog*)>& act) {
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        act(dialog);
        if (dialog->isVisible()) dialog->reject();
    });
}

// The name of the modal dialog a command opened; the dialog is then cancelled.
inline QString ModalOpenedBy(const std::function<void()>& command) {
    auto seen = std::make_shared<QString>();
    QTimer::singleShot(0, [seen] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            *seen = d->objectName();
            d->reject();
        }
    });
    command();
    QTest::qWait(0);
    return *seen;
}

// The control `name` of the window, with a warning when there is none.
template <class T = QWidget>
T* FindControl(MainWindow& window, const char* name) {
    T* found = window.Control<T>(name);
    if (!found) qWarning("control %s not found", name);
    return found;
}

// Receives the addresses the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    void open(const QUrl& url) { urls << url; }
};

class WindowFixture {
  protected:
    std::unique_ptr<QTemporaryDir> dir_;
    RecordingDialogs dialogs_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<MainWindow> window_;

    void InitWindow() {
        dir_ = std::make_unique<QTemporaryDir>();
        dialogs_ = RecordingDialogs();
    }
    // The window before the session it refers to, the settings folder last.
    void CleanupWindow() {
        window_.reset();
        session_.reset();
        dir_.reset();
    }

    // A window on the session in session_, its settings stored in the temporary folder.
    MainWindow& MakeWindow() {
        window_ = std::make_unique<MainWindow>(
            *session_, SettingsStore(dir_->filePath("store.ini")), dialogs_);
        return *window_;
    }
    // A window on a new session.
    MainWindow& StartWindow() {
        session_ = std::make_unique<Session>();
        return MakeWindow();
    }

    // Every import answers the Input Data dialog with `answer`.
    void AnswerInputData(const InputDataResult& answer) {
        ImportDialogHooks hooks;
        hooks.inputData = [answer](const std::string&, const Worksheet&, const ListChoices*) {
            return std::optional<InputDataResult>(answer);
        };
        window_->SetImportHooks(hooks);
    }

    // The file `name` in the temporary folder holding `content`; empty when it cannot be written.
    QString WriteFile(const QString& name, const QByteArray& content) {
        const QString path = dir_->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(content);
        return path;
    }
    // A copy of a file of the fixtures folder as `name` in the temporary folder.
    QString CopyFixture(const QString& fixture, const QString& name) {
        const QString path = dir_->filePath(name);
        QFile::copy(QString(VELMORA_FIXTURES) + "/" + fixture, path);
        return path;
    }
    // Chooses `path` in the open dialog (the "All files" filter) and clicks Open on the toolbar.
    void OpenThroughToolbar(const QString& path) {
        dialogs_.fileAnswers.push_back(Chosen(path, 6));
        window_->Control<QToolButton>("OpenBtn")->click();
    }

    // Writes the twelve rows as small.csv and opens them with y on x1 and x2, VIFs computed:
    // a0 + a1·x1 + a2·x2 is listed as entry 1 and shown.
    void OpenTwelveRows() {
        InputDataResult r = Choice({1, 1, 0}, 2);
        r.computeVIF = true;
        AnswerInputData(r);
        OpenThroughToolbar(
            WriteFile("small.csv", CsvText("x1,x2,y", {kTwelveX1, kTwelveX2, kTwelveY})));
    }

    template <class T = QWidget>
    T* Find(const char* name) {
        return FindControl<T>(*window_, name);
    }
};

}  // namespace velmora::testing
