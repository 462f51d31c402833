// A short search run from the window: the model list grows, the report follows row 1 and the
// window is idle again afterwards.
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/main_window.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

class SearchWindowTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // Opens y = 2 + 3·x1² + x2 with y on x1 alone: the iterated search's first loop lists what it
    // finds only at the last term, so one term keeps the outcome independent of the visiting order.
    MainWindow& OpenSmall() {
        StartWindow();
        InputDataResult r = Choice({1, 0, 0}, 2);
        r.computeVIF = true;
        AnswerInputData(r);
        const std::vector<double> x2 = {3.1, 1.7, 4.4, 2.2, 5.9, 0.8, 3.3, 4.8, 2.9, 1.1, 5.2, 3.7};
        std::vector<double> x1, y;
        for (int i = 0; i < 12; ++i) {
            x1.push_back(i + 1);
            y.push_back(2 + 3 * x1[i] * x1[i] + x2[i] + 0.01 * ((i * 7) % 5 - 2));
        }
        OpenThroughToolbar(WriteFile("curved.csv", CsvText("x1,x2,y", {x1, x2, y})));
        return *window_;
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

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
