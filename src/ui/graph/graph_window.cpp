/*
 * A dialog that shows a second view of the graph held in the shared GraphModel, under a toolbar
 * for closing, copying, saving, picking a list entry and toggling the legend. Attach stores the
 * host's hooks into the main window (its list, legend box, save button and callbacks) and builds
 * the chart. FormShow runs on each show and copies the main window's list items, selection and
 * legend state. Changes made here are pushed back to the main window's controls, and saving clicks
 * the main window's save button.
 */
#include "ui/graph/graph_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/common/dialogs.h"
#include "ui/graph/graph_chart.h"

namespace velmora {

namespace {

// Makes a text-only tool button with the given object name, caption and tooltip; the parent owns
// it.
QToolButton* Button(QWidget* parent, const char* name, const QString& caption,
                    const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

}  // namespace

GraphWindow::GraphWindow(Session& session, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), session_(session), dialogs_(dialogs) {
    setObjectName("GraphFrm");
    setWindowTitle("Graph");
    resize(1000, 700);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    auto* panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    auto* tools = new QHBoxLayout(panel1);
    tools->setContentsMargins(0, 0, 0, 0);
    auto* close = Button(panel1, "SpeedButton3", "Close", "Close");
    auto* copy = Button(panel1, "SpeedButton1", "Copy", "Copy");
    auto* save = Button(panel1, "SpeedButton2", "Save", "Save to file");
    list_ = new QComboBox(panel1);
    list_->setObjectName("RadioGroup11");
    list_->setMinimumContentsLength(22);
    list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    legend_ = new QCheckBox("Show legend", panel1);
    legend_->setObjectName("CheckBox2");
    legend_->setChecked(true);
    tools->addWidget(close);
    tools->addWidget(copy);
    tools->addWidget(save);
    tools->addWidget(list_);
    tools->addWidget(legend_);
    tools->addStretch(1);
    column->addWidget(panel1);

    connect(close, &QToolButton::clicked, this, [this] { reject(); });
    connect(copy, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(save, &QToolButton::clicked, this, [this] {
        if (host_.mainSave) host_.mainSave->click();
    });
    connect(list_, &QComboBox::activated, this, [this](int i) { RadioGroup11Change(i); });
    connect(legend_, &QCheckBox::toggled, this, [this](bool on) { CheckBox2Change(on); });
}

// The host is replaced on every call, but the chart is created only once, and only when a model is
// given. A later call with another model keeps the first chart.
void GraphWindow::Attach(const GraphWindowHost& host) {
    host_ = host;
    if (chart_ || !host_.model) return;
    chart_ = new GraphChart(*host_.model, GraphChart::TitleBackground::ButtonFace, this);
    chart_->setObjectName("Chart1");
    layout()->addWidget(chart_);
    // Stretch 1 gives the chart all the height the toolbar leaves; the cast holds because the
    // constructor installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(chart_, 1);
}

void GraphWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void GraphWindow::FormShow() {
    // The chart already draws the shared model; the list and the legend box follow the main
    // window's.
    if (host_.mainList) {
        // Silences the combo box while it is cleared and refilled, so the rebuild emits nothing.
        const QSignalBlocker quiet(list_);
        list_->clear();
        for (int i = 0; i < host_.mainList->count(); ++i)
            list_->addItem(host_.mainList->itemText(i));
        list_->setCurrentIndex(host_.mainList->currentIndex());
    }
    if (host_.mainLegend) legend_->setChecked(host_.mainLegend->isChecked());
    // Runs after the legend box has taken the main window's state, so the chart matches it.
    if (chart_) chart_->SetLegendVisible(legend_->isChecked());
    if (host_.restoreCursor) host_.restoreCursor();
}

void GraphWindow::RadioGroup11Change(int index) {
    if (host_.mainList) {
        // The main list is set quietly so its own handler does not run; fillGraph then rebuilds
        // the graph, and FormShow copies the main list back.
        const QSignalBlocker quiet(host_.mainList);
        host_.mainList->setCurrentIndex(index);
    }
    if (host_.fillGraph) host_.fillGraph();
    FormShow();
}

void GraphWindow::CheckBox2Change(bool checked) {
    if (chart_) chart_->SetLegendVisible(checked);
    // The main window's box runs its own handler, so both legends follow.
    if (host_.mainLegend) host_.mainLegend->setChecked(checked);
}

void GraphWindow::SpeedButton1Click() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With no chart attached, the image is null, which takes the same error path as a missing
    // clipboard.
    const QImage image = chart_ ? chart_->Image() : QImage();
    if (!clipboard || image.isNull()) {
        dialogs_.Error(this, " Copy to the Clipboard failed!");
        return;
    }
    clipboard->setPixmap(QPixmap::fromImage(image));
}

}  // namespace velmora
