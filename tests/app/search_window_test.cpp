// A short search run from the window: the model list grows, the report follows row 1 and the
// window is idle again afterwards.
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/main_window.h"
#include "recording_dialogs.h"

using namespace velmora;

class SearchWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    RecordingDialogs dialogs_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<MainWindow> window_;

    // Opens y = 2 + 3·x1² + x2 with y on x1 alone: the iterated search's first loop lists what it
    // finds only at the last term, so one term keeps the outcome independent of the visiting order.
    MainWindow& OpenSmall() {
        session_ = std::make_unique<Session>();
        window_ = std::make_unique<MainWindow>(
            *session_, SettingsStore(dir_->filePath("store.ini")), dialogs_);
        ImportDialogHooks hooks;
        hooks.inputData = [](const std::string&, const Worksheet&, const ListChoices*) {
            InputDataResult r;
            r.xChecked = {1, 0, 0};
            r.yIndex = 2;
            r.testChecked = false;
            r.testPercent = 0;
            r.computeVIF = true;
            return std::optional<InputDataResult>(r);
        };
        window_->SetImportHooks(hooks);
        const QString path = dir_->filePath("curved.csv");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x1,x2,y\n");
        const double x2[] = {3.1, 1.7, 4.4, 2.2, 5.9, 0.8, 3.3, 4.8, 2.9, 1.1, 5.2, 3.7};
        for (int i = 0; i < 12; ++i) {
            const double x1 = i + 1;
            f.write(QByteArray::number(x1) + "," + QByteArray::number(x2[i]) + "," +
                    QByteArray::number(2 + 3 * x1 * x1 + x2[i] + 0.01 * ((i * 7) % 5 - 2)) + "\n");
        }
        f.close();
        FileDialogAnswer a;
        a.accepted = true;
        a.fileName = path;
        a.filterIndex = 6;
        dialogs_.fileAnswers.push_back(a);
        window_->Control<QToolButton>("OpenBtn")->click();
        return *window_;
    }

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        dialogs_ = RecordingDialogs();
    }
    void cleanup() {
        window_.reset();
        session_.reset();
        dir_.reset();
    }

    void iteratedSearchGrowsTheListAndEndsIdle() {
        MainWindow& w = OpenSmall();
        QCOMPARE(session_->List.ModelCount, 1);
        QVERIFY(w.Control<QToolButton>("FindBtn")->isEnabled());
        w.Control<QToolButton>("FindBtn")->click();
        QVERIFY(session_->App.IdleFlag);
        QVERIFY(session_->List.ModelCount > 1);
        auto* list = w.Control<QTableWidget>("StringGrid2");
        QCOMPARE(list->rowCount(), session_->List.ModelCount);
        QCOMPARE(list->currentRow(), 0);
        // Row 1 is the newest model and it is the one loaded and shown.
        QCOMPARE(list->item(0, 0)->text().toInt(), session_->List.ModelCount);
        QCOMPARE(session_->List.ModelId, session_->List.ModelCount);
        QVERIFY(w.Control<QToolButton>("OpenBtn")->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(w.Control<QLabel>("Memo2")->text().isEmpty(), false);
    }

    void autoReduceFromTheWindow() {
        MainWindow& w = OpenSmall();
        const int before = session_->List.ModelCount;
        w.Control<QToolButton>("RemoveBtn")->click();
        QVERIFY(session_->App.IdleFlag);
        QVERIFY(session_->List.ModelCount >= before);
        QVERIFY(session_->Model.CoefCount >= 2);
    }
};

QTEST_MAIN(SearchWindowTest)
#include "search_window_test.moc"
