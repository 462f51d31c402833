#include "ui/graph/graph_chart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <tuple>
#include <vector>

#include "data/errors.h"
#include "ui/common/drawn_text.h"
#include "ui/common/elided_text.h"

namespace velmora {

void GraphModel::SetData(GraphData data) {
    data_ = std::move(data);
    emit changed();
}

// ---------------------------------------------------------------------------------------------

GraphChartView::GraphChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setRubberBand(QChartView::RectangleRubberBand);
    setRenderHint(QPainter::Antialiasing);
    setFrameStyle(QFrame::NoFrame);
    // A marker at the edge of the plot is painted partly beyond it, outside the area its series
    // reports as changed: only a repaint of the whole view takes it away with the next graph.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

void GraphChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        panning_ = true;
        last_ = event->position();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void GraphChartView::mouseMoveEvent(QMouseEvent* event) {
    if (panning_) {
        const QPointF d = event->position() - last_;
        last_ = event->position();
        chart()->scroll(-d.x(), d.y());
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void GraphChartView::mouseReleaseEvent(QMouseEvent* event) {
    // The right button pans; it must not also zoom out, as the chart view would.
    if (event->button() == Qt::RightButton) {
        panning_ = false;
        event->accept();
        return;
    }
    // The left button ends a rubber band, which zooms.
    if (rangeGuard)
        rangeGuard([&] { QChartView::mouseReleaseEvent(event); });
    else
        QChartView::mouseReleaseEvent(event);
}

void GraphChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit resetRequested();
        event->accept();
        return;
    }
    QChartView::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------------------------------------

std::string GraphFailureText(const std::exception& e) {
    if (dynamic_cast<const UserError*>(&e))
        return std::string("The graph could not be drawn: ") + e.what();
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return "The graph could not be drawn: there is not enough memory.";
    return "The graph could not be drawn.";
}

namespace {

constexpr int kScrollSteps = 10000;
// An axis title is a cut name and a few words ("y (predicted)"); the bound keeps a title that
// comes whole from elsewhere from being laid out at any length.
constexpr size_t kAxisTitleSuffixChars = 30;
// The chart cuts an axis title longer than the plot at its end, words and all; a title fitted
// this much inside the plot's side stays as it is (the chart lays it out with margins).
constexpr qreal kAxisTitleSlack = 16;
const QColor kDatasetColor(0, 0, 255);
const QColor kTestColor(255, 0, 0);
const QColor kFitLineColor(0, 0, 0);
const QColor kFitColor(96, 96, 96);

QLineSeries* PointSeries(const QString& name, const QColor& color) {
    auto* s = new QLineSeries();
    s->setName(name);
    s->setColor(color);
    s->setPointsVisible(true);
    s->setMarkerSize(GraphChart::kMarkerSize);
    QPen pen(color);
    pen.setStyle(Qt::NoPen);
    s->setPen(pen);
    return s;
}

struct Extent {
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0;
    double y0 = x0, y1 = -x0;
    void Add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    void Add(const ChartPoints& points) {
        for (const ChartPoint& p : points) Add(p.x, p.y);
    }
};

// A spread of a few units in the last place of its values (or a subnormal one) is rounding,
// not data: such a range is drawn as a single value.
constexpr double kRoundingSpread = 0x1p-46;

// A range with a margin of `fraction` of its span at each end, and a unit range around a single
// value.
void Padded(double lo, double hi, double fraction, double& a, double& b) {
    if (!(lo <= hi)) {
        a = 0;
        b = 1;
        return;
    }
    const double span = hi - lo;
    double pad = span * fraction;
    if (span < std::numeric_limits<double>::min() ||
        span <= std::max(std::fabs(lo), std::fabs(hi)) * kRoundingSpread) {
        const double mid = lo / 2 + hi / 2;
        lo = hi = mid;
        pad = 0;
    }
    if (!(pad > 0) || !std::isfinite(pad)) pad = std::max(std::fabs(lo) * 0.1, 1.0);
    a = lo - pad;
    b = hi + pad;
    if (!std::isfinite(a) || !std::isfinite(b)) {
        a = lo;
        b = hi > lo ? hi : lo + 1;
    }
}

}  // namespace

GraphChart::GraphChart(GraphModel& model, TitleBackground background, QWidget* parent)
    : QWidget(parent), model_(model) {
    title_ = new QLabel(this);
    title_->setObjectName("ChartTitle");
    title_->setWordWrap(true);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    title_->setAutoFillBackground(true);
    title_->setContentsMargins(6, 4, 6, 4);
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    pal.setColor(QPalette::Window, background == TitleBackground::White
                                       ? QColor(Qt::white)
                                       : pal.color(QPalette::Button));
    title_->setPalette(pal);
    title_->hide();

    chart_ = new QChart();
    chart_->setBackgroundBrush(Qt::white);
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->legend()->setVisible(true);
    chart_->legend()->setAlignment(Qt::AlignBottom);  // until the chart has a size

    // Category axes only for their labels: each tick's text is written here (see Ticks).
    axisX_ = new QCategoryAxis();
    axisY_ = new QCategoryAxis();
    QFont bold = axisX_->titleFont();
    bold.setBold(true);
    axisX_->setTitleFont(bold);
    axisY_->setTitleFont(bold);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);

    // The bars first, so that the points are drawn over them.
    auto area = [this](const QColor& color) {
        auto* upper = new QLineSeries(this);
        auto* lower = new QLineSeries(this);
        auto* s = new QAreaSeries(upper, lower);
        s->setColor(color);
        s->setBorderColor(color.darker(160));
        chart_->addSeries(s);
        return s;
    };
    barsFirst_ = area(kDatasetColor);
    barsFirst_->setName("Dataset");
    barsSecond_ = area(kTestColor);
    barsSecond_->setName("Test set");

    dataset_ = PointSeries("Dataset", kDatasetColor);
    testData_ = PointSeries("Test data", kTestColor);
    fitLine_ = new QLineSeries();
    fitLine_->setName("Fit Line");
    fitLine_->setPen(QPen(kFitLineColor, 2));
    fit_ = new QLineSeries();
    fit_->setName("Fit");
    fit_->setPen(QPen(kFitColor, 1, Qt::DotLine));
    for (QAbstractSeries* s :
         std::initializer_list<QAbstractSeries*>{fit_, fitLine_, dataset_, testData_}) {
        chart_->addSeries(s);
    }
    for (QAbstractSeries* s : chart_->series()) {
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
    }

    view_ = new GraphChartView(chart_, this);
    view_->setObjectName("ChartView");
    hScroll_ = new QScrollBar(Qt::Horizontal, this);
    vScroll_ = new QScrollBar(Qt::Vertical, this);
    hScroll_->setObjectName("ChartScrollX");
    vScroll_->setObjectName("ChartScrollY");

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The title over the plot only, so that the chart's picture is a rectangle without the
    // scroll bars.
    grid->addWidget(title_, 0, 0);
    grid->addWidget(view_, 1, 0);
    grid->addWidget(vScroll_, 1, 1);
    grid->addWidget(hScroll_, 2, 0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    for (QCategoryAxis* axis : {axisX_, axisY_}) {
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        connect(axis, &QValueAxis::rangeChanged, this, [this, axis] {
            UpdateTicks(axis);
            UpdateScrollBars();
            // Zoom and pan: the thinned points are chosen again for the new view.
            if (!syncing_) ScheduleThin();
        });
    }
    connect(hScroll_, &QScrollBar::valueChanged, this,
            [this](int v) { ScrollTo(Qt::Horizontal, v); });
    connect(vScroll_, &QScrollBar::valueChanged, this,
            [this](int v) { ScrollTo(Qt::Vertical, v); });
    connect(view_, &GraphChartView::resetRequested, this, [this] { ResetZoom(); });
    // A new plot size (the window resized, axis titles changed) gives new cells, and the full
    // view new margins.
    connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        // After the layout that gave the new size: a title changed during it is not laid out.
        if (!titlesQueued_) {
            titlesQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    titlesQueued_ = false;
                    FitAxisTitles();
                },
                Qt::QueuedConnection);
        }
        ScheduleThin();
        UpdateTicks(axisX_);
        UpdateTicks(axisY_);
        const bool full = axisX_->min() == fullX0_ && axisX_->max() == fullX1_ &&
                          axisY_->min() == fullY0_ && axisY_->max() == fullY1_;
        // New margins may give new tick labels and so a new plot size again: a few rounds at
        // most, so that labels that take turns cannot keep the chart busy.
        if (full && repadsLeft_ > 0 &&
            (std::fabs(plot.width() - paddedFor_.width()) > 2 ||
             std::fabs(plot.height() - paddedFor_.height()) > 2)) {
            --repadsLeft_;
            SetFullRanges();
        }
    });
    view_->rangeGuard = [this](const std::function<void()>& change) { ChangeRanges(change); };
    connect(&model_, &GraphModel::changed, this, [this] { Refresh(); });
    Refresh();
}

QLineSeries* GraphChart::Series(const QString& title) const {
    for (QLineSeries* s : {dataset_, testData_, fitLine_, fit_})
        if (s->name() == title) return s;
    return nullptr;
}

void GraphChart::SetLegendVisible(bool visible) { chart_->legend()->setVisible(visible); }

bool GraphChart::LegendVisible() const { return chart_->legend()->isVisible(); }

QImage GraphChart::Image() {
    if (pending_) RefreshNow();
    // The chart lays out its axes in posted events; a picture taken right after a redraw needs
    // them done (no input events run here).
    QCoreApplication::sendPostedEvents();
    if (layout()) layout()->activate();
    const QRect area = ImageRect();
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    render(&painter, QPoint(), QRegion(area));
    return image;
}

QRect GraphChart::ImageRect() const { return QRect(QPoint(0, 0), view_->geometry().bottomRight()); }

void GraphChart::Refresh() {
    // A hidden chart (the graph window between its showings) catches up when it is shown.
    if (!isVisible()) {
        pending_ = true;
        return;
    }
    RefreshNow();
}

void GraphChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    repadsLeft_ = kRepads;
    // A wide, low chart (below the model list) keeps its height for the plot: the legend goes to
    // the right, where there is width to spare.
    const Qt::Alignment legendAt = width() >= 2 * height() ? Qt::AlignRight : Qt::AlignBottom;
    if (chart_->legend()->alignment() != legendAt) chart_->legend()->setAlignment(legendAt);
}

void GraphChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (pending_) RefreshNow();
}

void GraphChart::RefreshNow() {
    pending_ = false;
    try {
        Draw();
    } catch (const std::exception& e) {
        title_->setText(DrawnText(GraphFailureText(e)));
        title_->show();
    } catch (...) {
        title_->setText("The graph could not be drawn.");
        title_->show();
    }
}

void GraphChart::FitAxisTitles() {
    const GraphData& g = model_.Data();
    const QRectF plot = chart_->plotArea();
    auto fit = [](QCategoryAxis* axis, const std::string& title, const std::string& name,
                  const std::string& words, qreal length) {
        const QString after = QString::fromStdString(words);  // the program's own words
        QString text;
        if (name.empty())
            text = DrawnText(title, kDrawnNameChars + kAxisTitleSuffixChars);
        else if (length <= 0)  // not laid out yet
            text = DrawnName(name) + after;
        else
            text =
                FittedName(name, after, QFontMetricsF(axis->titleFont()), length - kAxisTitleSlack);
        // The chart lays out an axis title as markup: the name's "<" and "&" are escaped, and a
        // right-to-left name first must not turn the title around.
        const QString markup = LeftToRightLine(text).toHtmlEscaped();
        if (axis->titleText() != markup) axis->setTitleText(markup);
    };
    fit(axisX_, g.bottomTitle, g.bottomName, g.bottomWords, plot.width());
    fit(axisY_, g.leftTitle, g.leftName, g.leftWords, plot.height());
}

void GraphChart::Draw() {
    repadsLeft_ = kRepads;
    const GraphData& g = model_.Data();
    title_->setText(DrawnText(g.title));
    title_->setVisible(g.titleVisible);
    FitAxisTitles();

    // The bars as outlines of adjacent rectangles: each dips to its base at both edges, so the
    // border shows between neighbours.
    const Histogram& h = g.histogram;
    double w = h.width;
    if (!(w > 0) && !h.bars.empty()) w = std::max(std::fabs(h.bars[0].x) * 0.1, 1.0);
    ChartPoints firstUpper, firstLower, secondUpper, secondLower;
    Extent extent;
    for (const HistogramBar& b : h.bars) {
        const double l = b.x - w / 2, r = b.x + w / 2, top = b.first + b.second;
        firstUpper.insert(firstUpper.end(), {{l, 0}, {l, b.first}, {r, b.first}, {r, 0}});
        if (h.yCount > 1) {
            secondUpper.insert(secondUpper.end(), {{l, b.first}, {l, top}, {r, top}, {r, b.first}});
            secondLower.insert(secondLower.end(), {{l, b.first}, {r, b.first}});
        }
        extent.Add(l, 0);
        extent.Add(r, top);
    }
    if (!h.bars.empty()) firstLower = {{h.bars.front().x - w / 2, 0}, {h.bars.back().x + w / 2, 0}};

    extent.Add(g.dataset);
    extent.Add(g.testData);
    extent.Add(g.fitLine);
    if (g.fitActive) extent.Add(g.fit);
    dataX0_ = extent.x0;
    dataX1_ = extent.x1;
    dataY0_ = extent.y0;
    dataY1_ = extent.y1;
    barsShown_ = !h.bars.empty();
    // The old points go before the ranges change and the new ones come after: every range change
    // maps all points shown.
    const QList<QPointF> none;
    for (QLineSeries* series :
         {dataset_, testData_, fitLine_, fit_, barsFirst_->upperSeries(), barsFirst_->lowerSeries(),
          barsSecond_->upperSeries(), barsSecond_->lowerSeries()})
        series->replace(none);
    // The units of each axis follow from the extent of this graph alone, whatever the plot's
    // size; new units make new tick positions.
    double x0, x1, y0, y1;
    Padded(dataX0_, dataX1_, 0.04, x0, x1);
    Padded(dataY0_, dataY1_, 0.04, y0, y1);
    const AxisScale sx = ScaleFor(x0, x1), sy = ScaleFor(barsShown_ ? 0 : y0, y1);
    for (auto [axis, scale, now] : {std::tuple{axisX_, &scaleX_, sx}, {axisY_, &scaleY_, sy}}) {
        if (*scale == now) continue;
        *scale = now;
        for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    }
    SetFullRanges();

    ShowPoints();
    fit_->setVisible(g.fitActive);
    barsFirst_->upperSeries()->replace(Placed(firstUpper));
    barsFirst_->lowerSeries()->replace(Placed(firstLower));
    barsSecond_->upperSeries()->replace(Placed(secondUpper));
    barsSecond_->lowerSeries()->replace(Placed(secondLower));
    barsFirst_->setVisible(!h.bars.empty());
    barsSecond_->setVisible(!h.bars.empty() && h.yCount > 1);

    QLegend* legend = chart_->legend();
    auto markerVisible = [legend](QAbstractSeries* s, bool visible) {
        for (QLegendMarker* m : legend->markers(s)) m->setVisible(visible);
    };
    markerVisible(dataset_, true);
    markerVisible(testData_, g.testInLegend);
    markerVisible(fitLine_, g.fitLineInLegend);
    markerVisible(fit_, false);
    markerVisible(barsFirst_, false);
    markerVisible(barsSecond_, false);
}

QList<GraphChart::Tick> GraphChart::Ticks(double lo, double hi, int most) {
    QList<Tick> ticks;
    const double span = hi - lo;
    if (!(span > 0) || !std::isfinite(span)) return ticks;
    // About five ticks at round multiples (1, 2 or 5 times a power of ten), 0 among them; wider
    // steps while there are more than `most`.
    const double raw = span / 5;
    int e = static_cast<int>(std::floor(std::log10(raw)));
    const double f = raw / std::pow(10.0, e);
    int mantissa = f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10;
    if (mantissa == 10) {
        mantissa = 1;
        ++e;
    }
    double step = mantissa * std::pow(10.0, e);
    double k0 = std::ceil(lo / step), k1 = std::floor(hi / step);
    while (k1 - k0 + 1 > std::max(most, 1) && std::isfinite(step)) {
        mantissa = mantissa == 1 ? 2 : mantissa == 2 ? 5 : 1;
        if (mantissa == 1) ++e;
        step = mantissa * std::pow(10.0, e);
        k0 = std::ceil(lo / step);
        k1 = std::floor(hi / step);
    }
    if (!(step > 0) || !std::isfinite(step) || !(k1 - k0 < 50)) return ticks;
    // Plain decimals at the step's precision; far from 1 a power of ten that the largest tick
    // sets, with the step's digits.
    const double largest = std::max(std::fabs(k0), std::fabs(k1)) * step;
    const bool plain = e >= -6 && largest < 1e7;
    const int top = largest > 0 ? static_cast<int>(std::floor(std::log10(largest))) : e;
    for (double k = k0; k <= k1; ++k) {
        // From k itself, not by adding steps: the sum of steps misses zero by a rounding residue.
        const double value = k * step;
        QString label;
        if (k == 0)
            label = plain ? QString::number(0.0, 'f', std::max(0, -e)) : QString("0");
        else if (plain)
            label = QString::number(value, 'f', std::max(0, -e));
        else
            label = QString::number(value / std::pow(10.0, top), 'f', std::max(0, top - e)) + "e" +
                    QString::number(top);
        ticks.append({value, label});
    }
    return ticks;
}

GraphChart::AxisScale GraphChart::ScaleFor(double lo, double hi) {
    AxisScale scale;
    const double span = hi - lo, mid = lo / 2 + hi / 2;
    // Ranges this wide are well inside what the chart tells apart.
    constexpr double kSmallestPlain = 1e-6, kRelativePlain = 1e-9;
    if (!(span > 0) || !std::isfinite(span) ||
        (span >= kSmallestPlain && span >= std::fabs(mid) * kRelativePlain))
        return scale;
    int e = 0;
    std::frexp(span, &e);
    scale.unit = std::ldexp(1.0, e - 1);  // the range spans 1 to 2 units
    // Near zero the values are divided by the unit alone, which is exact; far from it they are
    // measured from a multiple of the unit near the middle.
    if (std::fabs(mid) > span * 1e6) scale.origin = std::round(mid / scale.unit) * scale.unit;
    return scale;
}

QPointF GraphChart::ToAxis(double x, double y) const {
    return QPointF(scaleX_.ToAxis(x), scaleY_.ToAxis(y));
}

QList<QPointF> GraphChart::Values(QXYSeries* series) const {
    QList<QPointF> out;
    if (!series) return out;
    for (const QPointF& p : series->points())
        out.append(QPointF(scaleX_.ToValue(p.x()), scaleY_.ToValue(p.y())));
    return out;
}

// Qt Charts drops points that are not finite (with a warning each): they are left out here.
QList<QPointF> GraphChart::Placed(const ChartPoints& points) const {
    QList<QPointF> out;
    out.reserve(static_cast<qsizetype>(points.size()));
    for (const ChartPoint& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) out.append(ToAxis(p.x, p.y));
    return out;
}

void GraphChart::UpdateTicks(QCategoryAxis* axis) {
    // The chart writes a label only where it has the room for it (its share of the axis, less
    // padding) and shows "..." otherwise: no more ticks than the plot's size leaves room for.
    const QSizeF plot = chart_->plotArea().size();
    int most = 50;
    if (axis == axisY_ && plot.height() > 1)
        most = static_cast<int>(plot.height() / kTickSpacingY) - 1;
    if (axis == axisX_ && plot.width() > 1)
        most = static_cast<int>(plot.width() / kTickSpacingX) - 1;
    const AxisScale& scale = axis == axisX_ ? scaleX_ : scaleY_;
    const QList<Tick> ticks = Ticks(scale.ToValue(axis->min()), scale.ToValue(axis->max()), most);
    QStringList labels;
    for (const Tick& t : ticks) labels << t.label;
    if (labels == axis->categoriesLabels() && axis->startValue() == axis->min()) return;
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    // Each category ends at its tick, where its label stands; the first starts at the axis' end.
    axis->setStartValue(axis->min());
    for (const Tick& t : ticks) axis->append(t.label, scale.ToAxis(t.value));
}

QList<QPointF> GraphChart::Shown(const ChartPoints& points) const {
    if (points.size() <= kThinAbove) return Placed(points);
    // Many points: one per cell of kThinCell × kThinCell pixels of the plot, over the visible
    // ranges and a margin, which a marker would cover anyway.
    QSizeF plot = chart_->plotArea().size();
    if (plot.width() < 10 || plot.height() < 10) plot = QSizeF(1200, 800);
    const double x0 = axisX_->min(), x1 = axisX_->max(), y0 = axisY_->min(), y1 = axisY_->max();
    const int margin = 4;
    const int cols = static_cast<int>(plot.width() / kThinCell) + 1 + 2 * margin;
    const int rows = static_cast<int>(plot.height() / kThinCell) + 1 + 2 * margin;
    const double sx = (cols - 2 * margin) / (x1 - x0), sy = (rows - 2 * margin) / (y1 - y0);
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return Placed(points);
    std::vector<bool> taken(static_cast<size_t>(cols) * static_cast<size_t>(rows), false);
    QList<QPointF> out;
    for (const ChartPoint& p : points) {
        const QPointF at = ToAxis(p.x, p.y);
        const double cx = std::floor((at.x() - x0) * sx) + margin;
        const double cy = std::floor((at.y() - y0) * sy) + margin;
        if (!(cx >= 0 && cx < cols && cy >= 0 && cy < rows)) continue;  // out of view, or NaN
        const size_t cell =
            static_cast<size_t>(cy) * static_cast<size_t>(cols) + static_cast<size_t>(cx);
        if (taken[cell]) continue;
        taken[cell] = true;
        out.append(at);
    }
    return out;
}

void GraphChart::ShowPoints() {
    const GraphData& g = model_.Data();
    thinned_ = false;
    for (const ChartPoints* series : {&g.dataset, &g.testData, &g.fitLine, &g.fit})
        thinned_ = thinned_ || series->size() > kThinAbove;
    dataset_->replace(Shown(g.dataset));
    testData_->replace(Shown(g.testData));
    fitLine_->replace(Placed(g.fitLine));
    fit_->replace(Placed(g.fit));
}

void GraphChart::ScheduleThin() {
    // Once the moves of this event are done: a zoom changes both axes.
    if (!thinned_ || thinScheduled_) return;
    thinScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        thinScheduled_ = false;
        if (thinned_) ShowPoints();
    });
}

void GraphChart::ChangeRanges(const std::function<void()>& change) {
    // The axes set their own ticks as their ranges change (see the constructor).
    change();
}

void GraphChart::ResetZoom() {
    repadsLeft_ = kRepads;
    SetFullRanges();
    ScheduleThin();
}

void GraphChart::SetFullRanges() {
    // Room for a whole marker beyond the outermost points: its radius and a little more in pixels
    // of the plot, and never less than 4 % of the span.
    const QSizeF plot = chart_->plotArea().size();
    const double room = kMarkerSize + 2;
    auto fraction = [room](double pixels) {
        return pixels > 4 * room ? std::max(0.04, room / (pixels - 2 * room)) : 0.04;
    };
    paddedFor_ = plot;
    Padded(dataX0_, dataX1_, fraction(plot.width()), fullX0_, fullX1_);
    Padded(dataY0_, dataY1_, fraction(plot.height()), fullY0_, fullY1_);
    if (barsShown_) fullY0_ = 0;  // bars stand on the axis
    fullX0_ = scaleX_.ToAxis(fullX0_);
    fullX1_ = scaleX_.ToAxis(fullX1_);
    fullY0_ = scaleY_.ToAxis(fullY0_);
    fullY1_ = scaleY_.ToAxis(fullY1_);
    ChangeRanges([this] {
        syncing_ = true;
        axisX_->setRange(fullX0_, fullX1_);
        axisY_->setRange(fullY0_, fullY1_);
        syncing_ = false;
    });
    UpdateScrollBars();
}

void GraphChart::UpdateScrollBars() {
    auto set = [this](QScrollBar* bar, double full0, double full1, double v0, double v1,
                      bool inverted) {
        const double span = full1 - full0, visible = v1 - v0;
        const bool zoomed = span > 0 && visible > 0 && visible < span * 0.999;
        const bool old = syncing_;
        syncing_ = true;
        if (!zoomed) {
            bar->setRange(0, 0);
            bar->setEnabled(false);
        } else {
            const int page =
                std::max(1, static_cast<int>(std::lround(visible / span * kScrollSteps)));
            bar->setRange(0, std::max(0, kScrollSteps - page));
            bar->setPageStep(page);
            bar->setSingleStep(std::max(1, page / 10));
            double pos = (v0 - full0) / span * kScrollSteps;
            if (inverted) pos = (full1 - v1) / span * kScrollSteps;
            bar->setValue(static_cast<int>(std::lround(std::clamp(pos, 0.0, 1.0 * kScrollSteps))));
            bar->setEnabled(true);
        }
        syncing_ = old;
    };
    set(hScroll_, fullX0_, fullX1_, axisX_->min(), axisX_->max(), false);
    set(vScroll_, fullY0_, fullY1_, axisY_->min(), axisY_->max(), true);
}

void GraphChart::ScrollTo(Qt::Orientation orientation, int value) {
    if (syncing_) return;
    syncing_ = true;
    const double t = static_cast<double>(value) / kScrollSteps;
    if (orientation == Qt::Horizontal) {
        const double visible = axisX_->max() - axisX_->min();
        const double x0 = fullX0_ + t * (fullX1_ - fullX0_);
        axisX_->setRange(x0, x0 + visible);
    } else {
        const double visible = axisY_->max() - axisY_->min();
        const double y1 = fullY1_ - t * (fullY1_ - fullY0_);
        axisY_->setRange(y1 - visible, y1);
    }
    syncing_ = false;
    ScheduleThin();
}

}  // namespace velmora
