// Axis titles made of a name and words ("NAME (predicted)") as the chart draws them: a
// right-to-left name still comes first with the words on its right, in the main chart and in the
// graph window; and in little room the name gives way before the words do.
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <cmath>
#include <memory>

#include "app/main_window.h"
#include "engine/graph_data.h"
#include "ui/common/elided_text.h"
#include "ui/data/data_window.h"
#include "ui/graph/graph_chart.h"
#include "ui/graph/graph_window.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

const QString kHebrew = QString::fromUtf8("\u05D8\u05DE\u05E4\u05E8\u05D8\u05D5\u05E8\u05D4");
const QString kArabic =
    QString::fromUtf8("\u062F\u0631\u062C\u0629 \u0627\u0644\u062D\u0631\u0627\u0631\u0629");
const QChar kEllipsis(0x2026);

// The title the chart draws for an axis: the visible text item whose text holds `words`.
QGraphicsTextItem* DrawnTitle(GraphChart* chart, const QString& words) {
    QCoreApplication::sendPostedEvents();
    auto* view = chart->findChild<QGraphicsView*>("ChartView");
    for (QGraphicsItem* g : view->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(g);
            text && text->isVisible() && text->toPlainText().contains(words))
            return text;
    return nullptr;
}

// Whether `item` draws every character of `name` left of the first character of `words`, along
// its line: the order the reader sees, whatever the string's order.
bool NameDrawnBeforeWords(QGraphicsTextItem* item, const QString& name, const QString& words) {
    const QTextBlock block = item->document()->firstBlock();
    const QTextLayout* layout = block.layout();
    const int n = int(block.text().indexOf(name)), w = int(block.text().indexOf(words));
    if (!layout || layout->lineCount() != 1 || n < 0 || w < 0) return false;
    const QTextLine line = layout->lineAt(0);
    const qreal wordsAt = line.cursorToX(w + 1);  // past the blank, at the "("
    for (int i = n; i <= n + name.size(); ++i)
        if (line.cursorToX(i) >= wordsAt) {
            qWarning() << block.text() << "name at" << line.cursorToX(i) << "words at" << wordsAt;
            return false;
        }
    return true;
}

// Whether `shown`, drawn in little room, shows a name cut only while its words stay whole: a
// piece of the name and the words, or nothing of the name and a piece of the words.
bool NameGivesWayFirst(const QString& shown, const QString& words) {
    QString visible = shown;
    visible.removeIf([](QChar c) {
        return c.unicode() == 0x200E || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    });
    return visible.endsWith(words) || visible.startsWith(kEllipsis + words.left(2));
}

// The x of the cursor before each character of `text` (and at its end) in one line laid out left
// to right, as the header's painter lays it out.
QList<qreal> CursorXs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<qreal> xs;
    for (int i = 0; i <= text.size(); ++i) xs << line.cursorToX(i);
    return xs;
}

}  // namespace

class AxisTitlesTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    std::unique_ptr<GraphWindow> graphFrm_;

    // The Data window, shown, over twelve rows whose Y is named `yName`.
    std::unique_ptr<DataWindow> DataWindowOver(const QByteArray& yName) {
        StartWindow();
        AnswerInputData(Choice({1, 1, 0}, 2));
        OpenThroughToolbar(
            WriteFile("y.csv", CsvText("x1,x2," + yName, {kTwelveX1, kTwelveX2, kTwelveY})));
        auto data = std::make_unique<DataWindow>(*session_, dialogs_);
        data->show();
        return data;
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() {
        graphFrm_.reset();
        CleanupWindow();
    }

    // A Hebrew or Arabic Y and two Latin predictors: each graph of the list draws "NAME" and then
    // its words to the right, on both axes that carry the name and in both charts.
    void aRightToLeftYComesFirstInTheAxisTitles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("bottomWords");
        QTest::addColumn<QString>("leftWords");  // empty: the left title holds no name
        const struct {
            int item;
            const char* bottom;
            const char* left;
        } kinds[] = {{0, " (predicted)", " (observed)"},
                     {1, " (predicted)", ""},
                     {2, " (predicted)", ""},
                     {3, " (Residuals)", ""}};
        for (const auto& [script, name] : {std::pair{"Hebrew", kHebrew}, {"Arabic", kArabic}})
            for (const auto& k : kinds)
                QTest::addRow("%s, graph %d", script, k.item)
                    << name << k.item << QString(k.bottom) << QString(k.left);
    }
    void aRightToLeftYComesFirstInTheAxisTitles() {
        QFETCH(QString, name);
        QFETCH(int, item);
        QFETCH(QString, bottomWords);
        QFETCH(QString, leftWords);
        StartWindow();
        graphFrm_ = std::make_unique<GraphWindow>(*session_, dialogs_, window_.get());
        window_->AttachForms({graphFrm_.get(), nullptr, nullptr, nullptr});
        window_->resize(1280, 720);
        window_->show();
        AnswerInputData(Choice({1, 1, 0}, 2));
        OpenThroughToolbar(WriteFile("rtl.csv", CsvText("pressure,humidity," + name.toUtf8(),
                                                        {kTwelveX1, kTwelveX2, kTwelveY})));
        QVERIFY(dialogs_.messages.empty());
        auto* list = window_->Control<QComboBox>("RadioGroup11");
        list->setCurrentIndex(item);
        emit list->activated(item);
        graphFrm_->show();
        for (GraphChart* chart :
             {Find<GraphChart>("Chart1"), graphFrm_->findChild<GraphChart*>("Chart1")}) {
            QVERIFY(chart);
            QVERIFY(SettleEvents());
            for (const QString& words : {bottomWords, leftWords}) {
                if (words.isEmpty()) continue;
                QGraphicsTextItem* title = DrawnTitle(chart, words);
                QVERIFY2(title, qPrintable(words));
                QVERIFY2(NameDrawnBeforeWords(title, name, words),
                         qPrintable(title->toPlainText()));
            }
        }
        graphFrm_->hide();
    }

    // In the chart's smallest height a short Y's left title loses the name before the words,
    // and the chart has nothing more to cut; so does a narrow column of the Data window.
    void aShortNameGivesWayBeforeItsWords_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("height");  // of the chart
        QTest::newRow("mass") << "mass" << 160;
        QTest::newRow("m") << "m" << 160;
        QTest::newRow("Hebrew") << kHebrew << 160;
        QTest::newRow("mass, a little taller") << "mass" << 195;  // room for "… (observed)"
    }
    void aShortNameGivesWayBeforeItsWords() {
        QFETCH(QString, name);
        QFETCH(int, height);
        GraphModel model;
        GraphChart chart(model, GraphChart::TitleBackground::White);
        chart.resize(740, height);
        chart.show();
        GraphData g;
        g.kind = GraphKind::ObservedVsPredicted;
        const std::string n = name.toStdString();
        g.bottomName = g.leftName = n;
        g.bottomWords = " (predicted)";
        g.leftWords = " (observed)";
        g.bottomTitle = n + g.bottomWords;
        g.leftTitle = n + g.leftWords;
        for (int i = 0; i < 12; ++i)
            g.dataset.push_back({double(kTwelveY[i]) + 0.5 * i, double(kTwelveY[i])});
        g.fit = {{0, 0}, {110, 110}};
        g.fitActive = true;
        model.SetData(g);
        QVERIFY(SettleEvents());
        QGraphicsTextItem* title = DrawnTitle(&chart, "(obs");
        QVERIFY(title);
        const QString set =
            QTextDocumentFragment::fromHtml(chart.AxisY()->titleText()).toPlainText();
        QCOMPARE(title->toPlainText(), set);  // drawn as fitted, not cut again by the chart
        QVERIFY2(NameGivesWayFirst(set, " (observed)"), qPrintable(set));
    }

    void aNarrowHeaderLosesTheNameBeforeItsWords() {
        const std::unique_ptr<DataWindow> data = DataWindowOver("mass");
        QVERIFY(dialogs_.messages.empty());
        auto* view = data->findChild<QTableView*>("StringGrid4");
        auto* header = qobject_cast<NameHeaderView*>(view->horizontalHeader());
        QVERIFY(header);
        const int predicted = view->model()->columnCount() - 2;
        const QFontMetricsF metrics(header->font());
        for (const int width : {120, 80, 60, 40}) {
            header->resizeSection(predicted, width);
            const QString shown = header->ShownText(predicted);
            QVERIFY2(NameGivesWayFirst(shown, " (predicted)"), qPrintable(shown));
            QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
        }
    }

    // A Hebrew Y cut in a narrow column reads as Hebrew is cut, "…" on the piece's left, and its
    // words on the right.
    void aCutRightToLeftNameEndsOnItsLeft() {
        const std::unique_ptr<DataWindow> data = DataWindowOver(kHebrew.toUtf8());
        QVERIFY(dialogs_.messages.empty());
        auto* view = data->findChild<QTableView*>("StringGrid4");
        auto* header = qobject_cast<NameHeaderView*>(view->horizontalHeader());
        QVERIFY(header);
        const int predicted = view->model()->columnCount() - 2;
        header->resizeSection(predicted, 110);
        const QString shown = header->ShownText(predicted);
        const int cut = int(shown.indexOf(kEllipsis)), words = int(shown.indexOf(" ("));
        QVERIFY2(cut >= 2 && words > cut && kHebrew.contains(shown[cut - 1]), qPrintable(shown));
        // Inside the piece the cursor moves left as the text goes on: the last letter stands
        // left of the one before it and the "…" left of the last letter.
        const QList<qreal> x = CursorXs(shown, header->font());
        QVERIFY2(x[cut] < x[cut - 1], qPrintable(shown));
        QVERIFY2(x[words + 1] > x[cut - 1] && x[words + 1] > x[cut], qPrintable(shown));
    }
};

QTEST_MAIN(AxisTitlesTest)
#include "axis_titles_test.moc"
