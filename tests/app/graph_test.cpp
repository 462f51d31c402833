// The graph below the model list and the graph window: what each graph kind draws, the window's
// mirror of the main chart, Copy and Save.
#include <QAreaSeries>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QRegularExpression>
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

// Copies only the points whose x and y are both finite, in their original order, so a NaN or
// infinite point is dropped rather than shifted. The result matches what a chart series holds,
// since the chart leaves such points out while the graph data keep them.
QList<QPointF> Finite(const ChartPoints& points) {
    QList<QPointF> out;
    for (const ChartPoint& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) out.append(QPointF(p.x, p.y));
    return out;
}

// Looks only at the first legend marker of the series. A series with no marker at all counts as
// not shown, so the checks below also pass for series the legend never lists.
bool MarkerVisible(QChart* chart, QAbstractSeries* series) {
    const auto markers = chart->legend()->markers(series);
    return !markers.isEmpty() && markers[0]->isVisible();
}

// A quantile plot of twelve residuals, drawn in a chart of its own.
GraphData QuantilePlotData() {
    GraphData g;
    g.kind = GraphKind::QuantilePlot;
    g.bottomTitle = "Standard Normal Quantiles";
    g.leftTitle = "Sample Quantiles";
    // Both arrays ascend. The quantiles are symmetric about 0, and the residuals are sorted as a
    // quantile plot needs.
    const double q[] = {-1.73, -1.15, -0.81, -0.55, -0.32, -0.10,
                        0.10,  0.32,  0.55,  0.81,  1.15,  1.73};
    const double r[] = {-0.43, -0.31, -0.22, -0.12, -0.07, -0.01,
                        0.03,  0.09,  0.14,  0.21,  0.33,  0.47};
    for (int i = 0; i < 12; ++i) g.dataset.push_back({q[i], r[i]});
    // The reference line spans exactly the quantile range, from -1.73 to 1.73, so it adds nothing
    // to the x range.
    g.fitLine = {{-1.73, -0.44}, {1.73, 0.45}};
    return g;
}

// The residuals graph: predicted values far from 0, residuals around it.
GraphData ResidualsData() {
    GraphData g;
    g.kind = GraphKind::Residuals;
    g.bottomTitle = "y (predicted)";
    g.leftTitle = "Residuals";
    const double r[] = {-4.3, 3.3, -1.2, 1.4, -3.1, 0.3, 4.7, -0.7, 2.1, -2.2, 0.9, -0.1};
    // x runs 10, 13, …, 43 (i = 11 gives 10 + 33), matching the ends of the fit. The 1e-3 factor
    // keeps y within -0.0043..0.0047, so the two axes have very different scales.
    for (int i = 0; i < 12; ++i) g.dataset.push_back({10 + 3.0 * i, r[i] * 1e-3});
    g.fit = {{10, 0}, {43, 0}};
    g.fitActive = true;
    return g;
}

// The numbers the chart shows below its plot (Qt::Horizontal) or at its left, in order.
QStringList TickLabels(GraphChart& chart, Qt::Orientation orientation) {
    // Posted events are processed first, so labels from a pending relayout are in the scene before
    // it is read.
    QCoreApplication::sendPostedEvents();
    auto* view = chart.findChild<QGraphicsView*>("ChartView");
    const QRectF plot = chart.Chart()->plotArea();
    QList<QPair<double, QString>> found;
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible()) continue;
        const QString label = text->toPlainText();
        bool number = false;
        // Only texts that parse as numbers count, which leaves out the axis titles and the chart
        // title.
        label.toDouble(&number);
        const QRectF at = text->sceneBoundingRect();
        if (!number) continue;
        // A label counts as horizontal when its top lies at or below the plot's bottom edge, with
        // 1 pixel of slack. Its x centre is the sort key.
        if (orientation == Qt::Horizontal && at.top() >= plot.bottom() - 1)
            found.append({at.center().x(), label});
        // A label counts as vertical when its right edge is at or left of the plot's left edge.
        // The key is the negated y centre, so the ascending sort orders the labels from bottom to
        // top, i.e. by rising value.
        if (orientation == Qt::Vertical && at.right() <= plot.left() + 1)
            found.append({-at.center().y(), label});
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& f : found) out << f.second;
    return out;
}

// The tick labels the chart had no room for and shortened to "...".
int CutShortLabels(GraphChart& chart) {
    QCoreApplication::sendPostedEvents();
    int n = 0;
    for (QGraphicsItem* item : chart.findChild<QGraphicsView*>("ChartView")->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        // Only the numbers: an axis title may well be shortened in a small chart.
        static const QRegularExpression shortened("^[-+0-9.e]*\\.\\.\\.$");
        if (text && text->isVisible() && shortened.match(text->toPlainText()).hasMatch()) ++n;
    }
    return n;
}

// Ticks at whole multiples of a step of 1, 2 or 5 times a power of ten, each written at the
// step's precision: with a step of 0.1 the ticks read -0.1, 0.0, 0.1.
QString TicksProblem(const QStringList& labels) {
    // Three labels are needed so that one step, taken from the first two, can be checked against
    // the rest. An empty return means the labels passed.
    if (labels.size() < 3) return "too few labels: " + labels.join(' ');
    const double step = labels[1].toDouble() - labels[0].toDouble();
    // The 1e-9 keeps a step read as just under a power of ten from dropping e by one. A step of
    // 0.2 gives log10 = -0.699, so e = -1 and the mantissa is 2.
    const int e = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / std::pow(10.0, e);
    if (std::fabs(mantissa - std::round(mantissa)) > 1e-6 ||
        (std::lround(mantissa) != 1 && std::lround(mantissa) != 2 && std::lround(mantissa) != 5))
        return "step " + QString::number(step) + " in " + labels.join(' ');
    // k0 is the first label's index in whole steps. For labels 20 40 60, the step is 20, k0 = 1
    // and e = 1.
    const double k0 = std::round(labels[0].toDouble() / step);
    for (int i = 0; i < labels.size(); ++i) {
        // The expected text is fixed notation with -e decimals, or none when the step is 1 or
        // more, so 20 40 60 expect "20" "40" "60". The comparison is exact text.
        const QString expected = QString::number((k0 + i) * step, 'f', std::max(0, -e));
        if (labels[i] != expected)
            return labels[i] + " for " + expected + " in " + labels.join(' ');
    }
    return QString();
}

QString ReadAll(const QString& path) {
    QFile f(path);
    // An unreadable file gives "<missing>" rather than an empty string, so it can never equal
    // expected content.
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return QString::fromUtf8(f.readAll());
}

}  // namespace

// The tests use window_, session_, dialogs_ and dir_ from WindowFixture. Each test slot starts a
// new window through init and tears it down through cleanup.
class GraphTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // The graph window is built on the session and the recording dialogs, parented to the main
    // window and attached as its first form.
    std::unique_ptr<GraphWindow> graphFrm_;

    // Opens the small CSV with `x` checked (one predictor gives the fit-line item), optionally
    // with its last rows as a test set.
    MainWindow& Open(std::vector<uint8_t> x, bool testSet = false) {
        StartWindow();
        // The graph window must exist and be attached before the data are opened, so that it sees
        // the graph drawn on opening.
        graphFrm_ = std::make_unique<GraphWindow>(*session_, dialogs_, window_.get());
        window_->AttachForms({graphFrm_.get(), nullptr, nullptr, nullptr});
        // The input-data answer is queued before the file is opened, because opening asks that
        // dialog.
        InputDataResult r = Choice(std::move(x), 2);
        r.testChecked = testSet;
        // With 12 rows, 25 percent not drawn at random makes the last 3 rows the test set, which
        // testRowsHaveTheirOwnSeriesAndStackedBars checks as TestCount 3.
        r.testPercent = 25;
        r.testRandom = false;
        AnswerInputData(r);
        window_->resize(1200, 800);
        window_->show();
        OpenThroughToolbar(CopyFixture("import/open_small.csv", "small.csv"));
        // The open's own file request is cleared, so later tests can index fileRequests from 0.
        dialogs_.fileRequests.clear();
        return *window_;
    }
    // Twenty rows that y = 2 + 3·x1 + 0.5·x2 fits exactly, plus `noise` on every other row:
    // the residuals are rounding residue (or that noise).
    MainWindow& OpenExactFit(double noise = 0) {
        StartWindow();
        graphFrm_ = std::make_unique<GraphWindow>(*session_, dialogs_, window_.get());
        window_->AttachForms({graphFrm_.get(), nullptr, nullptr, nullptr});
        AnswerInputData(Choice({0, 1, 1}, 0));
        const int digits[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
        QByteArray csv = "y,x1,x2\n";
        for (int i = 0; i < 20; ++i) {
            // x2 comes from the digits divided by 7, so it does not move in step with x1 and both
            // coefficients are fitted.
            const double x1 = (i + 1) / 10.0, x2 = digits[i] / 7.0;
            // Odd rows get +noise and even rows -noise.
            const double y = 2 + 3 * x1 + 0.5 * x2 + (i % 2 ? noise : -noise);
            // Seventeen significant digits write each double so that it reads back exactly, which
            // leaves only the fit's own rounding as residue.
            csv += QByteArray::number(y, 'g', 17) + "," + QByteArray::number(x1, 'g', 17) + "," +
                   QByteArray::number(x2, 'g', 17) + "\n";
        }
        window_->setWindowState(Qt::WindowNoState);
        window_->resize(1280, 720);
        window_->show();
        OpenThroughToolbar(WriteFile("exact.csv", csv));
        return *window_;
    }
    QComboBox* List() { return window_->Control<QComboBox>("RadioGroup11"); }
    GraphChart* Chart() { return window_->Control<GraphChart>("Chart1"); }
    // The user's choice of a graph kind in the main window.
    void Choose(int item) {
        List()->setCurrentIndex(item);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction.
        // The emit makes this the user's choice, and onlyTheUsersChoiceRedraws relies on the
        // difference.
        emit List()->activated(item);
    }
    // The chart shows exactly what the graph data of that item hold.
    void CheckChartShows(GraphChart* chart, int item) {
        // The expected data are built afresh from the session for the same item, so this compares
        // the chart with an independent build rather than with the chart's own copy.
        const GraphData g = BuildGraph(*session_, item);
        QCOMPARE(chart->Values(chart->Series("Dataset")), Finite(g.dataset));
        QCOMPARE(chart->Values(chart->Series("Test data")), Finite(g.testData));
        QCOMPARE(chart->Values(chart->Series("Fit Line")), Finite(g.fitLine));
        QCOMPARE(chart->Values(chart->Series("Fit")), Finite(g.fit));
        QCOMPARE(chart->Series("Fit")->isVisible(), g.fitActive);
        QCOMPARE(chart->AxisX()->titleText(), QString::fromStdString(g.bottomTitle));
        QCOMPARE(chart->AxisY()->titleText(), QString::fromStdString(g.leftTitle));
        QCOMPARE(chart->TitleLabel()->isVisibleTo(chart), g.titleVisible);
        if (g.titleVisible) QCOMPARE(chart->TitleLabel()->text(), QString::fromStdString(g.title));
        QCOMPARE(chart->Bars(0)->isVisible(), !g.histogram.bars.empty());
        // Each histogram bar takes four points of the upper series, so 3 bars give 12 points.
        QCOMPARE(chart->Bars(0)->upperSeries()->count(),
                 static_cast<int>(4 * g.histogram.bars.size()));
        QCOMPARE(MarkerVisible(chart->Chart(), chart->Series("Fit Line")), g.fitLineInLegend);
        QCOMPARE(MarkerVisible(chart->Chart(), chart->Series("Test data")), g.testInLegend);
        // The fit series and the bars never have a visible legend marker, whatever the graph.
        QVERIFY(!MarkerVisible(chart->Chart(), chart->Series("Fit")));
        QVERIFY(!MarkerVisible(chart->Chart(), chart->Bars(0)));
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() {
        // The graph window is destroyed before the fixture's cleanup, while the session and main
        // window it refers to still exist.
        graphFrm_.reset();
        CleanupWindow();
    }

    void eachGraphKindDrawsItsData() {
        Open({1, 0, 0});
        // With one predictor checked the list has six kinds, including the fit line. With two
        // predictors it has five, so the quantile plot is item 5 here and item 4 in the
        // two-predictor tests.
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

    void anExactFitDrawsEveryGraphOnItsOwnAxes_data() {
        QTest::addColumn<double>("noise");
        QTest::newRow("exact") << 0.0;
        QTest::newRow("noise 1e-14") << 1e-14;
        QTest::newRow("noise 1e-12") << 1e-12;
    }
    void anExactFitDrawsEveryGraphOnItsOwnAxes() {
        QFETCH(double, noise);
        OpenExactFit(noise);
        QCOMPARE(List()->count(), 5);
        Real largest = 0;
        // The data arrays are indexed from 1 to ObsCount.
        for (int32_t i = 1; i <= session_->Data.ObsCount; ++i)
            largest = std::max(
                largest, std::fabs(session_->Data.YValues[i] - session_->Stats.YPredicted[i]));
        // largest > 0 makes sure the residuals are not all exactly zero, so the graphs are drawn
        // from rounding residue. Ranges this small are the case under test.
        QVERIFY(largest > 0 && largest < 1e-11);  // rounding residue, or the noise
        // Each kind after each other one: a graph never keeps the axes of the one before.
        for (int before = 0; before < 5; ++before) {
            for (int item = 0; item < 5; ++item) {
                if (item == before) continue;
                Choose(before);
                // Events are settled after each choice, so the previous graph is fully laid out
                // before the next replaces it. Otherwise stale axes could go unnoticed.
                QVERIFY(SettleEvents());
                Choose(item);
                QVERIFY(SettleEvents());
                CheckChartShows(Chart(), item);
                const QString what = QString("item %1 after %2").arg(item).arg(before);
                // The titles are indexed by item for the five kinds of a two-predictor model.
                static const char* const titles[][2] = {
                    {"y (predicted)", "y (observed)"},
                    {"y (predicted)", "Residuals"},
                    {"y (predicted)", "Standardized Residuals"},
                    {"y (Residuals)", "Instances"},
                    {"Standard Normal Quantiles", "Sample Quantiles"}};
                QCOMPARE(Chart()->AxisX()->titleText(), QString(titles[item][0]));
                QCOMPARE(Chart()->AxisY()->titleText(), QString(titles[item][1]));
                for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
                    QValueAxis* axis = o == Qt::Horizontal ? Chart()->AxisX() : Chart()->AxisY();
                    const GraphChart::AxisScale& scale = Chart()->Scale(o);
                    // The axis ends are mapped back through the chart's scale to data values. The
                    // range must be finite and not empty.
                    const double lo = scale.ToValue(axis->min()), hi = scale.ToValue(axis->max());
                    QVERIFY2(std::isfinite(lo) && std::isfinite(hi) && lo < hi, qPrintable(what));
                    // The labels are this graph's: at least two, all inside its range.
                    const QStringList ticks = TickLabels(*Chart(), o);
                    QVERIFY2(ticks.size() >= 2, qPrintable(what + ": " + ticks.join(' ')));
                    for (const QString& t : ticks)
                        QVERIFY2(t.toDouble() >= lo && t.toDouble() <= hi,
                                 qPrintable(what + QString(": %1 in %2..%3 (%4)")
                                                       .arg(t)
                                                       .arg(lo)
                                                       .arg(hi)
                                                       .arg(ticks.join(' '))));
                }
                // Every point lies inside the plot.
                const QRectF plot = Chart()->Chart()->plotArea().adjusted(-1, -1, 1, 1);
                for (QLineSeries* s : {Chart()->Series("Dataset"), Chart()->Series("Fit Line"),
                                       Chart()->Series("Fit")}) {
                    for (const QPointF& p : s->points())
                        QVERIFY2(plot.contains(Chart()->Chart()->mapToPosition(p, s)),
                                 qPrintable(what + " " + s->name()));
                }
            }
        }
    }

    void testRowsHaveTheirOwnSeriesAndStackedBars() {
        Open({1, 1, 0}, true);
        // Three test rows, the last 25 percent of the 12.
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
        // The second bar set holds the test residuals in the histogram.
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
        // With no current item the refill leaves the dataset series empty.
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
            // Whatever the residuals, at least one bar and at most eight.
            QVERIFY2(!bars.empty() && bars.size() <= 8, c.what);
            double total = 0;
            // The first member of each bar is its count. Without a test set the 12 counts must
            // cover every observation exactly once.
            for (const HistogramBar& b : bars) total += b.first;
            QCOMPARE(total, 12.0);
            QCOMPARE(Chart()->Bars(0)->upperSeries()->count(), static_cast<int>(4 * bars.size()));
        }
    }

    void graphWindowMirrorsTheMainChart() {
        MainWindow& w = Open({1, 0, 0});
        Choose(2);
        graphFrm_->show();
        // The graph window has its own list and chart, under the same object names as the main
        // window's.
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
        // The window's box follows the main one once FormShow runs.
        graphFrm_->FormShow();
        QVERIFY(graphFrm_->findChild<QCheckBox*>("CheckBox2")->isChecked());
        QVERIFY(chart->LegendVisible());

        // A redraw of the main chart shows in the window at once.
        Choose(1);
        // The window chart shows item 1 with no call to the window.
        CheckChartShows(chart, 1);
        graphFrm_->hide();
    }

    void savedImagesHaveTheChartsSize() {
        Open({1, 1, 0});
        Choose(4);
        // The chart alone: its title and plot, not the scroll bars at its right and bottom.
        const QSize size = Chart()->ImageRect().size();
        // The saved image is the chart area that ImageRect gives. Its size is compared with files
        // saved from both windows below.
        QVERIFY(size.width() > 100 && size.height() > 100);
        for (const char* bar : {"ChartScrollX", "ChartScrollY"})
            QVERIFY(
                !Chart()->ImageRect().intersects(Chart()->findChild<QWidget*>(bar)->geometry()));
        const QString bmp = dir_->filePath("graph.bmp"), jpg = dir_->filePath("graph.jpg");
        // Filter 1 is Bitmaps, so the file is written as BMP.
        dialogs_.fileAnswers.push_back(Chosen(bmp, 1));
        window_->Control<QToolButton>("SpeedButton7")->click();
        QCOMPARE(dialogs_.fileRequests.size(), size_t(1));
        const FileDialogRequest& r = dialogs_.fileRequests[0];
        QCOMPARE(r.filter, QString("Bitmaps (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|Text (*.txt)|*.txt"));
        // The dialog starts at the JPEG filter with the jpg suffix and no file name.
        QCOMPARE(r.filterIndex, 2);
        QCOMPARE(r.defaultSuffix, QString("jpg"));
        QVERIFY(r.fileName.isEmpty());
        const QImage saved(bmp, "BMP");
        QCOMPARE(saved.size(), size);
        // Its lower right part is the plot as drawn alone, to the last pixel row and column.
        auto* view = Chart()->findChild<QGraphicsView*>("ChartView");
        // The view is rendered into a white image of its own size, as the reference for that part
        // of the saved file.
        QImage alone(view->size(), QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter painter(&alone);
            view->QWidget::render(&painter);  // the widget as on screen, not the scene
        }
        // The view's geometry in the chart locates the plot inside the saved image, pixel for
        // pixel.
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32).copy(view->geometry()), alone);

        // Save in the graph window saves the main window's chart.
        graphFrm_->resize(1100, 800);
        graphFrm_->show();
        dialogs_.fileAnswers.push_back(Chosen(jpg, 2));
        graphFrm_->findChild<QToolButton*>("SpeedButton2")->click();
        // The window is 1100 by 800, yet the JPEG has the main chart's size.
        QCOMPARE(QImage(jpg, "JPG").size(), size);
        // The second dialog opens in the folder of the first save.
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
        // For the quantile plot the point files are two: the points and the reference line.
        const auto files =
            ChartPointFiles(window_->Graph().Data(), base.toStdString(), session_->App.DecimalSep);
        QCOMPARE(files.size(), size_t(2));
        // Both target names are taken beforehand, so the save must ask about replacing them.
        QFile::copy(QString(VELMORA_FIXTURES) + "/import/open_small.csv", base + ".txt");
        QFile::copy(QString(VELMORA_FIXTURES) + "/import/open_small.csv", base + "(1).txt");
        const QString mine = ReadAll(base + ".txt");

        // No: nothing is written.
        dialogs_.fileAnswers.push_back(Chosen(base + ".jpg", 3));
        dialogs_.yesNoAnswers.push_back(false);
        window_->Control<QToolButton>("SpeedButton7")->click();
        QCOMPARE(dialogs_.Count("confirm"), 1);
        // One question names every existing file, without its folder.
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
        // Two lines in the second file, one for each end of the reference line.
        QVERIFY(ReadAll(base + "(1).txt").count('\n') == 2);

        // The fit line and test data numbering, with no file in the way: no question.
        QFile::remove(base + ".txt");
        QFile::remove(base + "(1).txt");
        Choose(0);
        dialogs_.fileAnswers.push_back(Chosen(base + ".txt", 3));
        window_->Control<QToolButton>("SpeedButton7")->click();
        QCOMPARE(dialogs_.Count("confirm"), 2);
        // Twelve lines, one for each data point.
        QCOMPARE(ReadAll(base + ".txt").count('\n'), 12);
        QVERIFY(!QFile::exists(base + "(1).txt"));  // no fit line in this graph
    }

    void graphButtonOpensTheWindowModally() {
        Open({1, 0, 0});
        Choose(3);
        bool seen = false;
        // A zero-time timer runs inside the modal loop that the click starts. That is how the test
        // inspects the open window and closes it with SpeedButton3.
        QTimer::singleShot(0, this, [&] {
            // seen is set only if the window is both visible and modal.
            seen = graphFrm_->isVisible() && graphFrm_->isModal();
            QCOMPARE(graphFrm_->findChild<QComboBox*>("RadioGroup11")->currentIndex(), 3);
            CheckChartShows(graphFrm_->findChild<GraphChart*>("Chart1"), 3);
            graphFrm_->findChild<QToolButton*>("SpeedButton3")->click();
        });
        window_->Control<QToolButton>("GraphBtn")->click();
        QVERIFY(seen);
        // Once the click returns, the modal window is closed.
        QVERIFY(!graphFrm_->isVisible());
        QCOMPARE(graphFrm_->windowTitle(), QString("Graph"));
    }

    void pointsThatAreNotNumbersAreLeftOutOfTheChartOnly() {
        Open({1, 1, 0});
        session_->Stats.YPredicted[3] = std::numeric_limits<Real>::quiet_NaN();
        Choose(1);
        // The graph data keep all 12 points, so files still hold the NaN row.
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
        QVERIFY(SettleEvents());  // laid out, and the points chosen for the plot's final size
        // Drawn at full size, the series holds a thinned set of points, not all 50000.
        const int shown = chart.Series("Dataset")->count();
        QVERIFY2(shown > 1000 && shown < 50000, qPrintable(QString::number(shown)));
        // Zoomed in, every point of the view is there again.
        chart.AxisX()->setRange(1000, 1100);
        QVERIFY(SettleEvents());
        // Zoomed in, the series holds few points, yet every one of the 101 with x from 1000 to
        // 1100 is among them.
        QVERIFY(chart.Series("Dataset")->count() < 1000);
        int inView = 0;
        for (const QPointF& p : chart.Series("Dataset")->points())
            inView += p.x() >= 1000 && p.x() <= 1100 ? 1 : 0;
        QCOMPARE(inView, 101);
        // The whole graph again.
        chart.ResetZoom();
        QVERIFY(SettleEvents());
        // Resetting the zoom brings back the same thinned count as before.
        QCOMPARE(chart.Series("Dataset")->count(), shown);
        // The graph data keep every point for the files.
        QCOMPARE(model.Data().dataset.size(), size_t(50000));
    }

    void zoomedAndPannedTicksReadAsMultiplesOfTheStep_data() {
        QTest::addColumn<bool>("quantilePlot");
        QTest::addColumn<bool>("pan");
        QTest::newRow("quantile plot zoomed") << true << false;
        QTest::newRow("quantile plot zoomed and panned") << true << true;
        QTest::newRow("residuals zoomed and panned") << false << true;
    }
    void zoomedAndPannedTicksReadAsMultiplesOfTheStep() {
        QFETCH(bool, quantilePlot);
        QFETCH(bool, pan);
        GraphModel model;
        GraphChart chart(model, GraphChart::TitleBackground::White);
        chart.resize(900, 600);
        chart.show();
        model.SetData(quantilePlot ? QuantilePlotData() : ResidualsData());
        QVERIFY(SettleEvents());
        const double fullSpan = chart.AxisX()->max() - chart.AxisX()->min();
        // A rectangle dragged with the left button, then a drag with the right one.
        QWidget* viewport = chart.findChild<QGraphicsView*>("ChartView")->viewport();
        // The left drag draws a zoom rectangle from (150,100) to (600,400).
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(150, 100));
        QTest::mouseMove(viewport, QPoint(600, 400));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(600, 400));
        if (pan) {
            // The right drag moves the view by 37 pixels right and 19 up.
            QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(400, 300));
            QTest::mouseMove(viewport, QPoint(437, 281));
            QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(437, 281));
        }
        QVERIFY(SettleEvents());
        // The zoom must have cut the x span below 80 percent of the full graph's span.
        QVERIFY(chart.AxisX()->max() - chart.AxisX()->min() < 0.8 * fullSpan);  // zoomed in
        for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
            const QString problem = TicksProblem(TickLabels(chart, o));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    void tickLabelsOfAView_data() {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("most");
        QTest::newRow("tenths") << -0.37 << 0.23
                                << QStringList{"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2"} << 50;
        // With room for three, the step grows to 0.2: -0.2, 0.0 and 0.2 lie in -0.37..0.23, while
        // ±0.4 fall outside.
        QTest::newRow("tenths, room for three")
            << -0.37 << 0.23 << QStringList{"-0.2", "0.0", "0.2"} << 3;
        // Room for two in 8.5..44.5 gives a step of 20, so only 20 and 40 lie inside.
        QTest::newRow("room for two") << 8.5 << 44.5 << QStringList{"20", "40"} << 2;
        QTest::newRow("fifths") << -0.05 << 0.95 << QStringList{"0.0", "0.2", "0.4", "0.6", "0.8"}
                                << 50;
        QTest::newRow("whole numbers")
            << 8.5 << 44.5 << QStringList{"10", "15", "20", "25", "30", "35", "40"} << 50;
        // Very small and very large values are written in exponent form.
        QTest::newRow("tiny residuals")
            << -3.2e-16 << 2.1e-16
            << QStringList{"-3e-16", "-2e-16", "-1e-16", "0", "1e-16", "2e-16"} << 50;
        QTest::newRow("large values")
            << 1.05e8 << 1.92e8 << QStringList{"1.2e8", "1.4e8", "1.6e8", "1.8e8"} << 50;
        // An empty or infinite range gives no ticks at all.
        QTest::newRow("no range") << 1.0 << 1.0 << QStringList{} << 50;
        QTest::newRow("not finite")
            << 0.0 << std::numeric_limits<double>::infinity() << QStringList{} << 50;
    }
    void tickLabelsOfAView() {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(QStringList, labels);
        QFETCH(int, most);
        QStringList got;
        // Ticks takes the view's ends and the largest number of labels there is room for, and only
        // the label texts are compared.
        for (const GraphChart::Tick& t : GraphChart::Ticks(lo, hi, most)) got << t.label;
        QCOMPARE(got, labels);
    }

    void theWholeGraphLeavesRoomForTheMarkersAndItsLabels_data() {
        QTest::addColumn<bool>("quantilePlot");
        QTest::addColumn<QSize>("size");
        QTest::newRow("quantile plot, as below the model list") << true << QSize(740, 190);
        QTest::newRow("quantile plot, small") << true << QSize(420, 250);
        QTest::newRow("quantile plot, large") << true << QSize(1000, 700);
        QTest::newRow("residuals, small") << false << QSize(420, 250);
    }
    void theWholeGraphLeavesRoomForTheMarkersAndItsLabels() {
        QFETCH(bool, quantilePlot);
        QFETCH(QSize, size);
        GraphModel model;
        GraphChart chart(model, GraphChart::TitleBackground::White);
        chart.resize(size);
        chart.show();
        model.SetData(quantilePlot ? QuantilePlotData() : ResidualsData());
        QVERIFY(SettleEvents());
        // None of the number labels may be shortened to "...".
        QCOMPARE(CutShortLabels(chart), 0);
        QLineSeries* points = chart.Series("Dataset");
        const QRectF plot = chart.Chart()->plotArea();
        // The test keeps a full markerSize of room on each side of each point's centre.
        const double radius = points->markerSize();
        QCOMPARE(points->count(), 12);
        for (const QPointF& p : points->points()) {
            const QPointF at = chart.Chart()->mapToPosition(p, points);
            const QRectF marker(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius);
            QVERIFY2(plot.contains(marker), qPrintable(QString("(%1, %2) at %3, %4 in %5 %6 %7 %8")
                                                           .arg(p.x())
                                                           .arg(p.y())
                                                           .arg(at.x())
                                                           .arg(at.y())
                                                           .arg(plot.left())
                                                           .arg(plot.top())
                                                           .arg(plot.right())
                                                           .arg(plot.bottom())));
        }
    }

    void aNewGraphRepaintsTheWholeChart() {
        // Markers at the edge of a zoomed plot are painted partly into the margin, which a
        // repaint of the changed items alone would leave there.
        GraphModel model;
        GraphChart chart(model, GraphChart::TitleBackground::White);
        auto* view = chart.findChild<QGraphicsView*>("ChartView");
        // FullViewportUpdate makes each repaint cover the whole view.
        QCOMPARE(view->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    }

    void copyPutsTheImageOnTheClipboard() {
        Open({1, 1, 0});
        // Copy reports no error. The clipboard itself is not checked here.
        window_->Control<QToolButton>("SpeedButton6")->click();
        QCOMPARE(dialogs_.Count("error"), 0);
    }
};

// QTEST_MAIN builds the application and runs every private slot in turn. The moc include is needed
// because the Q_OBJECT class is defined in this file.
QTEST_MAIN(GraphTest)
#include "graph_test.moc"
