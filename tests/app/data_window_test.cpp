// The Data window: its grids over the session, Copy in both clipboard forms, Save as CSV or text.
#include "ui/data/data_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "../engine/engine_fixture.h"
#include "recording_dialogs.h"

using namespace velmora;

class DataWindowTest : public QObject {
    Q_OBJECT

  private:
    // Builds `rows` rows where x is i + 1, z steps 0, 0.5 … 3 and starts over every seven rows,
    // and y is 2i + 1.25; with `test` set, the 1 passed here makes the grid mark the last row
    // "Test set", as the first test checks.
    static void Fill(Session& s, int rows, bool test) {
        RealVec x, z, y;
        for (int i = 0; i < rows; ++i) {
            x.push_back(i + 1);
            z.push_back((i % 7) * 0.5L);
            y.push_back(2 * i + 1.25L);
        }
        engine_test::FillDataSet(s, {x, z}, y, {}, test ? 1 : 0, {"x", "z z"});
        engine_test::SetModel(s, {{{2, 0}}, {{2, 1}, {3, 0}}}, true);
        // Every predicted value is 1, so the copied first row pairs y 1.25 with predicted 1 and
        // error 0.25.
        s.Stats.YPredicted.assign(static_cast<size_t>(rows) + 1, 1);
    }

  private slots:
    void gridsOverTheSession() {
        Session s;
        Fill(s, 4, true);
        RecordingDialogs dialogs;
        DataWindow w(s, dialogs);
        QCOMPARE(w.objectName(), QString("DataFrm"));
        QCOMPARE(w.windowTitle(), QString("Data"));
        QCOMPARE(w.size(), QSize(1080, 608));
        auto* normal = w.findChild<QTableView*>("StringGrid4");
        auto* full = w.findChild<QTableView*>("StringGrid5");
        QVERIFY(normal && full);
        QCOMPARE(normal->model()->rowCount(), 4);
        QCOMPARE(normal->model()->columnCount(), 3 + 4);
        QCOMPARE(full->model()->columnCount(), 3 + 3 + 3);
        QCOMPARE(normal->model()->headerData(0, Qt::Horizontal).toString(), QString("id"));
        QCOMPARE(full->model()->headerData(4, Qt::Horizontal).toString(),
                 QString::fromUtf8("x^2 \u00B7 z z"));
        // With four rows and `test` set, row 3 is the marked one, shown in the last of the seven
        // columns.
        QCOMPARE(normal->model()->index(3, 6).data().toString(), QString("Test set"));
        // Column 3 is y, after id and the two X columns, so row 1 reads 2·1 + 1.25 = 3.25.
        QCOMPARE(normal->model()->index(1, 3).data().toString(), QString("3.25"));
    }

    void aHundredThousandRows() {
        Session s;
        Fill(s, 100000, false);
        RecordingDialogs dialogs;
        DataWindow w(s, dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.Grid(0)->rowCount(), 100000);
        // Ids count from 1, so row index 99999, the last of 100000, shows id 100000.
        QCOMPARE(w.Grid(0)->index(99999, 0).data().toString(), QString("100000"));
    }

    void copyPutsTextAndHtml() {
        Session s;
        Fill(s, 3, false);
        RecordingDialogs dialogs;
        DataWindow w(s, dialogs);
        w.SpeedButton1Click();
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QVERIFY(mime->hasText());
        QVERIFY(mime->hasHtml());
        const QStringList lines = mime->text().split('\n');
        QCOMPARE(lines[0], QString("id\tx\tz z\ty\ty (predicted)\ty (error)"));
        // The first data line is id 1, x 1, z 0, y 1.25, predicted 1 and error 0.25.
        QCOMPARE(lines[1], QString("1\t1\t0\t1.25\t1\t0.25"));
        QVERIFY(mime->html().contains("<td>z z</td>"));
        // No message recorded means Copy raised no dialog.
        QCOMPARE(dialogs.messages.size(), size_t(0));
    }

    void saveChoosesTheDelimiterByFilter() {
        QTemporaryDir dir;
        Session s;
        Fill(s, 2, false);
        RecordingDialogs dialogs;
        DataWindow w(s, dialogs);
        // The filter index, not the extension, picks the delimiter: a.txt with index 1 gets
        // commas, b.csv with index 2 gets tabs.
        FileDialogAnswer csv{true, dir.filePath("a.txt"), 1};
        FileDialogAnswer txt{true, dir.filePath("b.csv"), 2};
        dialogs.fileAnswers = {csv, txt};
        w.SpeedButton2Click();
        w.SpeedButton2Click();
        // The two saves take the queued answers in order; only the first request is checked, and
        // it suggests csv with no file name.
        const FileDialogRequest& r = dialogs.fileRequests[0];
        QCOMPARE(r.filter, QString("CSV file|*.csv|Text file|*.txt"));
        QCOMPARE(r.defaultSuffix, QString("csv"));
        QVERIFY(r.fileName.isEmpty());
        QFile a(dir.filePath("a.txt")), b(dir.filePath("b.csv"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Names holding a space or parentheses are quoted, while id, x and y are written bare.
        QCOMPARE(a.readLine(), QByteArray("id,x,\"z z\",y,\"y (predicted)\",\"y (error)\"\n"));
        QCOMPARE(b.readLine(), QByteArray("id\tx\t\"z z\"\ty\t\"y (predicted)\"\t\"y (error)\"\n"));
    }
};

QTEST_MAIN(DataWindowTest)
#include "data_window_test.moc"
