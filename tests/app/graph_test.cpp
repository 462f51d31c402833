// The graph below the model list and the graph window: what each graph kind draws, the window's
// mirror of the main chart, Copy and Save.
#include <QAreaSeries>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <cmath>
#include <limits>
#include <memory>

#include "app/main_window.h"
#include "engine/graph_data.h"
#include "export/chart_text.h"
#include "ui/graph/graph_chart.h"
#include "ui/graph/graph_window.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

QList<QPointF> Finite(const ChartPoints& points) {
    QList<QPointF> out;
    for (const ChartPoint& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) out.append(QPointF(p.x, p.y));
    return out;
}

bool MarkerVisible(QChart* chart, QAbstractSeries* series) {
    const auto markers = chart->legend()->markers(series);
    return !markers.isEmpty() && markers[0]->isVisible();
}

QString ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return QString::fromUtf8(f.readAll());
}

}  // namespace

class GraphTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    std::unique_ptr<GraphWindow> graphFrm_;

    // Opens the small CSV with `x` checked (one predictor gives the fit-line item), optionally
    // with its last rows as a test set.
    MainWindow& Open(std::vector<uint8_t> x, bool testSet = false) {
        StartWindow();
        graphFrm_ = std::make_unique<GraphWindow>(*session_, dialogs_, window_.get());
        window_->AttachForms({graphFrm_.get(), nullptr, nullptr, nullptr});
        InputDataResult r = Choice(std::move(x), 2);
        r.testChecked = testSet;
        r.testPercent = 25;
        r.testRandom = false;
        AnswerInputData(r);
        window_->resize(1200, 800);
        window_->show();
        OpenThroughToolbar(CopyFixture("import/open_small.csv", "small.csv"));
        dialogs_.fileRequests.clear();
        return *window_;
    }
    QComboBox* List() { return window_->Control<QComboBox>("RadioGroup11"); }
    GraphChart* Chart() { return window_->Control<GraphChart>("Chart1"); }
    // The user's choice of a graph kind in the main window.
    void Choose(int item) {
        List()->setCurrentIndex(item);
        emit List()->activated(item);
    }
    // The chart shows exactly what the graph data of that item hold.
    void CheckChartShows(GraphChart* chart, int item) {
        const GraphData g = BuildGraph(*session_, item);
        QCOMPARE(chart->Series("Dataset")->points(), Finite(g.dataset));
        QCOMPARE(chart->Series("Test data")->points(), Finite(g.testData));
        QCOMPARE(chart->Series("Fit Line")->points(), Finite(g.fitLine));
        QCOMPARE(chart->Series("Fit")->points(), Finite(g.fit));
        QCOMPARE(chart->Series("Fit")->isVisible(), g.fitActive);
        QCOMPARE(chart->AxisX()->titleText(), QString::fromStdString(g.bottomTitle));
        QCOMPARE(chart->AxisY()->titleText(), QString::fromStdString(g.leftTitle));
        QCOMPARE(chart->TitleLabel()->isVisibleTo(chart), g.titleVisible);
        if (g.titleVisible) QCOMPARE(chart->TitleLabel()->text(), QString::fromStdString(g.title));
        QCOMPARE(chart->Bars(0)->isVisible(), !g.histogram.bars.empty());
        QCOMPARE(chart->Bars(0)->upperSeries()->count(),
                 static_cast<int>(4 * g.histogram.bars.size()));
        QCOMPARE(MarkerVisible(chart->Chart(), chart->Series("Fit Line")), g.fitLineInLegend);
        QCOMPARE(MarkerVisible(chart->Chart(), chart->Series("Test data")), g.testInLegend);
        QVERIFY(!MarkerVisible(chart->Chart(), chart->Series("Fit")));
        QVERIFY(!MarkerVisible(chart->Chart(), chart->Bars(0)));
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() {
        graphFrm_.reset();
        CleanupWindow();
    }

    void eachGraphKindDrawsItsData() {
        Open({1, 0, 0});
        QCOMPARE(List()->count(), 6);
        QCOMPARE(List()->itemText(0), QString("Fit line"));
        // Opening draws item 0, the fit line over x1.
        QCOMPARE(Chart()->Series("Fit Line")->count(), 501);
        QCOMPARE(Chart()->AxisX()->titleText(), QString("x1"));
        QCOMPARE(Chart()->AxisY()->titleText(), QString("y"));
        for (int item = 0; item < 6; ++item) {
            Choose(item);
            CheckChartShows(Chart(), item);
        }
        // The quantile plot: sorted training residuals against normal quantiles, the verdicts
        // in the title.
        Choose(5);
        QCOMPARE(Chart()->Series("Dataset")->count(), 12);
        QCOMPARE(Chart()->AxisX()->titleText(), QString("Standard Normal Quantiles"));
        const QString title = Chart()->TitleLabel()->text();
        QVERIFY(title.startsWith("The Shapiro-Wilk test indicates the distribution is "));
        QVERIFY(title.contains("\n\nThe Anderson-Darling test indicates the distribution is "));
        // Leaving it hides the title again.
        Choose(1);
        QVERIFY(Chart()->TitleLabel()->isHidden());
        QCOMPARE(Chart()->AxisX()->titleText(), QString("y (predicted)"));
        QCOMPARE(Chart()->AxisY()->titleText(), QString("y (observed)"));
    }

    void testRowsHaveTheirOwnSeriesAndStackedBars() {
        Open({1, 1, 0}, true);
        QCOMPARE(session_->Data.TestCount, 3);
        QCOMPARE(List()->count(), 5);
        for (int item = 0; item < 5; ++item) {
            Choose(item);
            CheckChartShows(Chart(), item);
        }
        Choose(0);
        QCOMPARE(Chart()->Series("Test data")->count(), 3);
        QVERIFY(MarkerVisible(Chart()->Chart(), Chart()->Series("Test data")));
        Choose(3);
        QVERIFY(Chart()->Bars(1)->isVisible());
    }

    void onlyTheUsersChoiceRedraws() {
        Open({1, 1, 0});
        Choose(1);
        const QList<QPointF> residuals = Chart()->Series("Dataset")->points();
        List()->setCurrentIndex(0);  // a program change, as a refill makes
        QCOMPARE(Chart()->Series("Dataset")->points(), residuals);
        // An item that names no graph draws nothing.
        window_->FillGraph();
        Choose(0);
        QVERIFY(Chart()->Series("Dataset")->count() > 0);
        List()->setCurrentIndex(-1);
        window_->FillGraph();
        QCOMPARE(Chart()->Series("Dataset")->count(), 0);
    }

    void histogramEndsForAnyResiduals() {
        Open({1, 1, 0});
        const int histogram = 3;
        Session& s = *session_;
        struct Case {
            const char* what;
            double offset, spread;
        } cases[] = {
            {"residuals far above zero", 2e5, 0.05},
            {"residuals far below zero", -2e5, 0.05},
            {"all residuals equal", 4.0, 0.0},
            {"tiny spread very far out", 1e18, 1.0},
        };
        for (const Case& c : cases) {
            for (int32_t i = 1; i <= s.Data.ObsCount; ++i)
                s.Stats.YPredicted[i] = s.Data.YValues[i] - c.offset - c.spread * ((i % 5) - 2) / 2;
            Choose(histogram);
            const auto& bars = window_->Graph().Data().histogram.bars;
            QVERIFY2(!bars.empty() && bars.size() <= 8, c.what);
            double total = 0;
            for (const HistogramBar& b : bars) total += b.first;
            QCOMPARE(total, 12.0);
            QCOMPARE(Chart()->Bars(0)->upperSeries()->count(), static_cast<int>(4 * bars.size()));
        }
    }

    void graphWindowMirrorsTheMainChart() {
        MainWindow& w = Open({1, 0, 0});
        Choose(2);
        graphFrm_->show();
        auto* list = graphFrm_->findChild<QComboBox*>("RadioGroup11");
        auto* chart = graphFrm_->findChild<GraphChart*>("Chart1");
        QVERIFY(list && chart);
        QCOMPARE(list->count(), List()->count());
        for (int i = 0; i < list->count(); ++i) QCOMPARE(list->itemText(i), List()->itemText(i));
        QCOMPARE(list->currentIndex(), 2);
        CheckChartShows(chart, 2);

        // A kind chosen in the window changes the main window's list and both charts.
        list->setCurrentIndex(5);
        emit list->activated(5);
        QCOMPARE(List()->currentIndex(), 5);
        CheckChartShows(Chart(), 5);
        CheckChartShows(chart, 5);
        QCOMPARE(chart->TitleLabel()->text(), Chart()->TitleLabel()->text());
        QCOMPARE(list->currentIndex(), 5);

        // The legend box of either window drives both legends.
        graphFrm_->findChild<QCheckBox*>("CheckBox2")->setChecked(false);
        QVERIFY(!w.Control<QCheckBox>("CheckBox2")->isChecked());
        QVERIFY(!Chart()->LegendVisible());
        QVERIFY(!chart->LegendVisible());
        w.Control<QCheckBox>("CheckBox2")->setChecked(true);
        graphFrm_->FormShow();
        QVERIFY(graphFrm_->findChild<QCheckBox*>("CheckBox2")->isChecked());
        QVERIFY(chart->LegendVisible());

        // A redraw of the main chart shows in the window at once.
        Choose(1);
        CheckChartShows(chart, 1);
        graphFrm_->hide();
    }

    void savedImagesHaveTheChartsSize() {
        Open({1, 1, 0});
        Choose(4);
        const QSize size = Chart()->size();
        QVERIFY(size.width() > 100 && size.height() > 100);
        const QString bmp = dir_->filePath("graph.bmp"), jpg = dir_->filePath("graph.jpg");
        dialogs_.fileAnswers.push_back(Chosen(bmp, 1));
        window_->Control<QToolButton>("SpeedButton7")->click();
        QCOMPARE(dialogs_.fileRequests.size(), size_t(1));
        const FileDialogRequest& r = dialogs_.fileRequests[0];
        QCOMPARE(r.filter, QString("Bitmaps (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|Text (*.txt)|*.txt"));
        QCOMPARE(r.filterIndex, 2);
        QCOMPARE(r.defaultSuffix, QString("jpg"));
        QVERIFY(r.fileName.isEmpty());
        QCOMPARE(QImage(bmp, "BMP").size(), size);

        // Save in the graph window saves the main window's chart.
        graphFrm_->resize(1100, 800);
        graphFrm_->show();
        dialogs_.fileAnswers.push_back(Chosen(jpg, 2));
        graphFrm_->findChild<QToolButton*>("SpeedButton2")->click();
        QCOMPARE(QImage(jpg, "JPG").size(), size);
        QCOMPARE(dialogs_.fileRequests[1].directory, dir_->path());
        QCOMPARE(dialogs_.Count("error"), 0);
        graphFrm_->hide();

        // A file that cannot be written says so and names it.
        const QString bad = dir_->filePath("no such folder/graph.jpg");
        dialogs_.fileAnswers.push_back(Chosen(bad, 2));
        window_->Control<QToolButton>("SpeedButton7")->click();
        QCOMPARE(dialogs_.Count("error"), 1);
        QVERIFY(dialogs_.messages.back().text.contains("no such folder"));
    }

    void pointFilesAskOnceBeforeReplacing() {
        Open({1, 1, 0});
        Choose(4);  // the quantile plot: points and the reference line
        const QString base = dir_->filePath("plot");
        const auto files =
            ChartPointFiles(window_->Graph().Data(), base.toStdString(), session_->App.DecimalSep);
        QCOMPARE(files.size(), size_t(2));
        QFile::copy(QString(VELMORA_FIXTURES) + "/import/open_small.csv", base + ".txt");
        QFile::copy(QString(VELMORA_FIXTURES) + "/import/open_small.csv", base + "(1).txt");
        const QString mine = ReadAll(base + ".txt");

        // No: nothing is written.
        dialogs_.fileAnswers.push_back(Chosen(base + ".jpg", 3));
        dialogs_.yesNoAnswers.push_back(false);
        window_->Control<QToolButton>("SpeedButton7")->click();
        QCOMPARE(dialogs_.Count("confirm"), 1);
        QCOMPARE(dialogs_.messages.back().text,
                 QString("These files already exist:\nplot.txt\nplot(1).txt\nDo you want to "
                         "replace them?"));
        QCOMPARE(ReadAll(base + ".txt"), mine);

        // Yes: both are replaced, after one question.
        dialogs_.fileAnswers.push_back(Chosen(base + ".jpg", 3));
        dialogs_.yesNoAnswers.push_back(true);
        window_->Control<QToolButton>("SpeedButton7")->click();
        QCOMPARE(dialogs_.Count("confirm"), 2);
        for (const PointFile& f : files)
            QCOMPARE(ReadAll(QString::fromStdString(f.path)), QString::fromStdString(f.text));
        QVERIFY(ReadAll(base + "(1).txt").count('\n') == 2);

        // The fit line and test data numbering, with no file in the way: no question.
        QFile::remove(base + ".txt");
        QFile::remove(base + "(1).txt");
        Choose(0);
        dialogs_.fileAnswers.push_back(Chosen(base + ".txt", 3));
        window_->Control<QToolButton>("SpeedButton7")->click();
        QCOMPARE(dialogs_.Count("confirm"), 2);
        QCOMPARE(ReadAll(base + ".txt").count('\n'), 12);
        QVERIFY(!QFile::exists(base + "(1).txt"));  // no fit line in this graph
    }

    void graphButtonOpensTheWindowModally() {
        Open({1, 0, 0});
        Choose(3);
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            seen = graphFrm_->isVisible() && graphFrm_->isModal();
            QCOMPARE(graphFrm_->findChild<QComboBox*>("RadioGroup11")->currentIndex(), 3);
            CheckChartShows(graphFrm_->findChild<GraphChart*>("Chart1"), 3);
            graphFrm_->findChild<QToolButton*>("SpeedButton3")->click();
        });
        window_->Control<QToolButton>("GraphBtn")->click();
        QVERIFY(seen);
        QVERIFY(!graphFrm_->isVisible());
        QCOMPARE(graphFrm_->windowTitle(), QString("Graph"));
    }

    void pointsThatAreNotNumbersAreLeftOutOfTheChartOnly() {
        Open({1, 1, 0});
        session_->Stats.YPredicted[3] = std::numeric_limits<Real>::quiet_NaN();
        Choose(1);
        QCOMPARE(window_->Graph().Data().dataset.size(), size_t(12));
        QCOMPARE(Chart()->Series("Dataset")->count(), 11);
        // The quantile plot has no verdicts to give and says why.
        Choose(4);
        QVERIFY(Chart()->TitleLabel()->text().contains("a residual is not a finite number"));
        QCOMPARE(Chart()->Series("Dataset")->count(), 11);
    }

    void manyPointsShowOnePerCellAndComeBackWhenZoomed() {
        GraphModel model;
        GraphChart chart(model, GraphChart::TitleBackground::White);
        chart.resize(800, 500);
        chart.show();
        GraphData g;
        g.kind = GraphKind::Residuals;
        for (int i = 0; i < 50000; ++i) g.dataset.push_back({double(i), double(i % 100)});
        g.fit = {{0, 0}, {49999, 0}};
        g.fitActive = true;
        model.SetData(g);
        QTest::qWait(20);  // laid out, and the points chosen for the plot's final size
        const int shown = chart.Series("Dataset")->count();
        QVERIFY2(shown > 1000 && shown < 50000, qPrintable(QString::number(shown)));
        // Zoomed in, every point of the view is there again.
        chart.AxisX()->setRange(1000, 1100);
        QTRY_VERIFY(chart.Series("Dataset")->count() < 1000);
        int inView = 0;
        for (const QPointF& p : chart.Series("Dataset")->points())
            inView += p.x() >= 1000 && p.x() <= 1100 ? 1 : 0;
        QCOMPARE(inView, 101);
        // The whole graph again.
        chart.ResetZoom();
        QTRY_COMPARE(chart.Series("Dataset")->count(), shown);
        // The graph data keep every point for the files.
        QCOMPARE(model.Data().dataset.size(), size_t(50000));
    }

    void copyPutsTheImageOnTheClipboard() {
        Open({1, 1, 0});
        window_->Control<QToolButton>("SpeedButton6")->click();
        QCOMPARE(dialogs_.Count("error"), 0);
    }
};

QTEST_MAIN(GraphTest)
#include "graph_test.moc"
