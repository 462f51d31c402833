// Busy and idle: the menus and panes that a long operation switches off, the progress display,
// the busy cursor, and Esc turned into the abort flags.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <algorithm>
#include <cmath>

#include "app/main_window.h"
#include "ui/widgets/toolbar_panel.h"

namespace velmora {

namespace {

const char* const kCancelHint = "Press [Esc] to Cancel";

}  // namespace

// Each of the three names must already be in mainMenus_, because find() is dereferenced without a
// check.
void MainWindow::EnableMainMenus(bool enabled) {
    for (const char* name : {"FileI", "ActionI", "ViewI"})
        SetMainMenuEnabled(mainMenus_.find(name)->second, enabled);
    Control<QAction>("AboutI")->setEnabled(enabled);
}

// The same flag drives the menus, the toolbar panel, the session's IdleFlag and which panels are
// shown.
void MainWindow::SetIdleState(bool idle) {
    EnableMainMenus(idle);
    session_.App.IdleFlag = idle;
    panel1_->setEnabled(idle);
    panel7_->setVisible(idle);
    panel5_->setVisible(idle);
    memo2_->setVisible(idle);
    panel22_->setVisible(idle);
    // The equation may have changed while the strip was hidden, when no layout event reached it.
    if (idle) FitEquationStrip();
    // The progress bar starts at zero width in both states, so a new run does not show the last
    // run's share.
    shape2_->resize(0, shape2_->height());
    label1_->clear();
    if (idle) {
        RestoreCursor();
        panel12_->hide();
        panel3_->hide();
        panel9_->hide();
        panel3_->clear();
    } else {
        cursor_.Set(Qt::WaitCursor);
        panel3_->show();
        panel12_->show();
        panel9_->show();
        panel3_->setText(kCancelHint);
    }
    // Runs pending events so the shown and hidden panels and the cursor are painted before the
    // caller goes on.
    QCoreApplication::processEvents();
}

// For example, done 3 of total 8 gives 37.5, which nearbyint rounds to 38 and shows as "38 %".
// With panel9_ 200 pixels wide, the bar is 200 × 38 / 100 = 76 pixels.
void MainWindow::ShowProgress(double done, double total) {
    const double share = 100.0 * done / total;
    // A total of 0 or below has no meaning here; rather than turning NaN or infinity into an
    // integer, such a call shows nothing.
    if (!(total > 0) || !std::isfinite(share) || std::fabs(share) > 1e9) {
        label1_->clear();
        shape2_->resize(0, shape2_->height());
        return;
    }
    // The 1e9 bound above keeps this conversion inside the range of long long.
    const long long percent = static_cast<long long>(std::nearbyint(share));
    label1_->setText(QString::number(percent) + " %");
    const long long scaled = static_cast<long long>(panel9_->width()) * percent;
    const double width = std::nearbyint(static_cast<double>(scaled) / 100.0);
    // A negative share would give a negative width; the clamp turns it into 0 and caps huge widths
    // at QWIDGETSIZE_MAX.
    shape2_->resize(static_cast<int>(std::clamp(width, 0.0, double(QWIDGETSIZE_MAX))),
                    shape2_->height());
}

void MainWindow::SetStatusText(const QString& text) { panel12_->setText(text); }

void MainWindow::ShowBusyCursor() { cursor_.Set(Qt::WaitCursor); }

void MainWindow::RestoreCursor() { cursor_.Restore(); }

void MainWindow::RequestAbort() {
    // Only the two flags are set here; nothing is stopped by this call.
    session_.Run.AbortRequested = true;
    session_.Run.AdvancedAbort = true;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) RequestAbort();
    // Esc is still passed on, so the base class sees every key.
    QMainWindow::keyPressEvent(event);
}

// A key press on any watched widget whose window is this one raises the abort, so Esc works
// wherever the focus is.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (auto* w = qobject_cast<QWidget*>(watched);
                w && w->window() == this && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                RequestAbort();
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            // The hint is shown exactly while panel8_ is hidden.
            if (watched == panel8_) emptyHint_->setVisible(panel8_->isHidden());
            break;
        case QEvent::Resize:
            // The first resize of a visible splitter sets its panes once, marked by the "sized"
            // property. For example, 1000 pixels with a 5-pixel handle and panelWidth_ 300 gives
            // panes of 300 and 695.
            if (watched == splitter1_ && splitter1_->isVisible() &&
                !splitter1_->property("sized").toBool()) {
                splitter1_->setProperty("sized", true);
                const int total = splitter1_->width() - splitter1_->handleWidth();
                splitter1_->setSizes({panelWidth_, std::max(0, total - panelWidth_)});
            } else if (watched == splitter2_ && splitter2_->isVisible() &&
                       !splitter2_->property("sized").toBool()) {
                splitter2_->setProperty("sized", true);
                const int total = splitter2_->height() - splitter2_->handleWidth();
                // With grid2Design_, the grid takes half the height, or less if half would leave
                // under kChartPanelRoom for the chart, but never less than its minimum height.
                if (grid2Design_)
                    grid2Height_ = std::max(stringGrid2_->minimumHeight(),
                                            std::min(total / 2, total - kChartPanelRoom));
                splitter2_->setSizes({grid2Height_, std::max(0, total - grid2Height_)});
            } else if (watched == panel5_ && panel5_->isVisible() &&
                       splitter1_->property("sized").toBool()) {
                panelWidth_ = panel5_->width();
            } else if (watched == stringGrid2_ && stringGrid2_->isVisible() &&
                       splitter2_->property("sized").toBool()) {
                grid2Height_ = stringGrid2_->height();
            }
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace velmora
