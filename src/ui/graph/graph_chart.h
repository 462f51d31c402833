// The chart of the current model. The points live in one GraphModel; every chart that shows them
// (the main window's and the graph window's) renders from it, since Qt Charts cannot share a
// series between two views.
//
// A GraphChart is the word-wrapped title above a chart view with four line series ("Dataset",
// "Test data", "Fit Line", "Fit") and the histogram bars (two stacked area series), plus scroll
// bars for moving about a zoomed view. Zoom: drag a rectangle with the left mouse button; pan:
// drag with the right one; double-click: the whole graph again.
#pragma once

#include <QCategoryAxis>
#include <QChartView>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <exception>
#include <functional>
#include <string>

#include "engine/graph_data.h"

class QAreaSeries;
class QLabel;
class QLineSeries;
class QScrollBar;
class QXYSeries;

namespace velmora {

// The chart's title when making or drawing a graph failed: the program's own errors say why, a
// failed allocation says so, and the library's other words are left out.
std::string GraphFailureText(const std::exception& e);

class GraphModel : public QObject {
    Q_OBJECT
  public:
    explicit GraphModel(QObject* parent = nullptr) : QObject(parent) {}
    const GraphData& Data() const { return data_; }
    void SetData(GraphData data);

  signals:
    void changed();

  private:
    GraphData data_;
};

// A chart view that zooms with a rubber band and pans with the right mouse button.
class GraphChartView : public QChartView {
    Q_OBJECT
  public:
    explicit GraphChartView(QChart* chart, QWidget* parent = nullptr);
    // Runs a zoom of the view; GraphChart uses it to keep the ticks in hand.
    std::function<void(const std::function<void()>&)> rangeGuard;

  signals:
    void resetRequested();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    bool panning_ = false;
    QPointF last_;
};

class GraphChart : public QWidget {
    Q_OBJECT
  public:
    enum class TitleBackground { White, ButtonFace };
    GraphChart(GraphModel& model, TitleBackground background, QWidget* parent = nullptr);

    void SetLegendVisible(bool visible);
    bool LegendVisible() const;
    // The chart as it is on screen: its title and plot, without the scroll bars.
    QImage Image();
    // Where that picture lies in the widget.
    QRect ImageRect() const;
    // Shows the model's graph at its full extent; a hidden chart does so when it is shown. Never
    // throws: a failure is shown in the title.
    void Refresh();
    void ResetZoom();

    QChart* Chart() const { return chart_; }
    QLabel* TitleLabel() const { return title_; }
    QValueAxis* AxisX() const { return axisX_; }
    QValueAxis* AxisY() const { return axisY_; }
    // "Dataset", "Test data", "Fit Line" or "Fit".
    QLineSeries* Series(const QString& title) const;
    // The histogram: 0 the training (or all) rows, 1 the test rows stacked on them.
    QAreaSeries* Bars(int which) const { return which == 0 ? barsFirst_ : barsSecond_; }

    // Above this many points a point series shows one point per few pixels of the plot (the
    // graph data keep them all); zooming, panning and a new plot size choose them again.
    static constexpr size_t kThinAbove = 20000;
    static constexpr double kThinCell = 2.0;
    // The radius of a point's marker in pixels; the full view leaves room for it at the edges.
    static constexpr double kMarkerSize = 5.0;

    // The tick labels of a view from lo to hi: round multiples k·step (step 1, 2 or 5 times a
    // power of ten, about five of them and at most `most`; a wider step may leave none), each written from
    // k and the step at the step's precision, so that the tick at zero reads "0" and not a
    // rounding residue. Empty for a range that is empty or not finite.
    struct Tick {
        double value;
        QString label;
    };
    static QList<Tick> Ticks(double lo, double hi, int most = 50);

    // How the values of one axis are placed on it: Qt Charts leaves an axis whose range spans
    // 1e-12 or less as it was (labels, grid and all), and takes a new end within 1e-12 of the
    // old one for no change. A range that small is drawn in units of a power of two, measured
    // from a round origin when it lies far from zero; any other range in its own values.
    struct AxisScale {
        double origin = 0;
        double unit = 1;
        double ToAxis(double v) const { return (v - origin) / unit; }
        double ToValue(double a) const { return origin + a * unit; }
        bool operator==(const AxisScale&) const = default;
    };
    static AxisScale ScaleFor(double lo, double hi);
    const AxisScale& Scale(Qt::Orientation orientation) const {
        return orientation == Qt::Horizontal ? scaleX_ : scaleY_;
    }
    // The values of a series' points, as the graph data give them.
    QList<QPointF> Values(QXYSeries* series) const;
    // Pixels of the plot per tick that leave a label room to be written out.
    static constexpr double kTickSpacingX = 70;
    static constexpr double kTickSpacingY = 28;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QList<QPointF> Shown(const ChartPoints& points) const;
    QList<QPointF> Placed(const ChartPoints& points) const;
    QPointF ToAxis(double x, double y) const;
    void ShowPoints();
    void ScheduleThin();
    void SetFullRanges();
    void RefreshNow();
    void Draw();
    // The axis titles in the plot's width and height: a long name is cut, its words stay.
    void FitAxisTitles();
    void UpdateScrollBars();
    void UpdateTicks(QCategoryAxis* axis);
    void ChangeRanges(const std::function<void()>& change);
    void ScrollTo(Qt::Orientation orientation, int value);

    GraphModel& model_;
    QLabel* title_ = nullptr;
    QChart* chart_ = nullptr;
    GraphChartView* view_ = nullptr;
    QCategoryAxis* axisX_ = nullptr;
    QCategoryAxis* axisY_ = nullptr;
    QLineSeries* dataset_ = nullptr;
    QLineSeries* testData_ = nullptr;
    QLineSeries* fitLine_ = nullptr;
    QLineSeries* fit_ = nullptr;
    QAreaSeries* barsFirst_ = nullptr;
    QAreaSeries* barsSecond_ = nullptr;
    QScrollBar* hScroll_ = nullptr;
    QScrollBar* vScroll_ = nullptr;
    AxisScale scaleX_, scaleY_;
    // The full view in axis units.
    double fullX0_ = 0, fullX1_ = 1, fullY0_ = 0, fullY1_ = 1;
    // The extent of the points and bars, before the margins of the full view.
    double dataX0_ = 0, dataX1_ = 1, dataY0_ = 0, dataY1_ = 1;
    bool barsShown_ = false;
    QSizeF paddedFor_;  // the plot size the margins of the full view were made for
    static constexpr int kRepads = 3;
    int repadsLeft_ = kRepads;
    bool syncing_ = false;
    bool pending_ = false;
    bool thinned_ = false;
    bool thinScheduled_ = false;
    bool titlesQueued_ = false;
};

}  // namespace velmora
