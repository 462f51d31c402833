#include "app/export_commands.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTableWidget>
#include <algorithm>
#include <stdexcept>

#include "app/main_window.h"
#include "app/result_grids.h"
#include "search/text_budget.h"
#include "ui/common/drawn_text.h"

namespace velmora {

ExportCommands::ExportCommands(MainWindow& window) : QObject(&window), w_(window) {
    popupMenu2_ = new QMenu(&w_);
    popupMenu2_->setObjectName("PopupMenu2");
    auto item = [this](const char* name, const QString& caption, std::function<void()> run) {
        QAction* a = popupMenu2_->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, run] { w_.RunCommand(run); });
    };
    item("MenuItem7", "Copy all functions to clipboard", [this] { CopyAllFunctions(); });
    item("MenuItem12", "Copy selected function to clipboard",
         [this] { CopySelectedFunction(EquationNotation::Display); });
    item("MenuItem8", "Copy selected function to clipboard as Python",
         [this] { CopySelectedFunction(EquationNotation::Python); });
    item("MenuItem9", "Copy selected function to clipboard as C/C++",
         [this] { CopySelectedFunction(EquationNotation::C); });
    item("MenuItem10", "Copy selected function to clipboard as Pascal",
         [this] { CopySelectedFunction(EquationNotation::Pascal); });

    auto button = [this](const char* name, std::function<void()> run) {
        if (auto* b = w_.Control<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, [this, run] { w_.RunCommand(run); });
    };
    button("SpeedButton3", [this] { SpeedButton3Click(); });
    button("SpeedButton4", [this] { SaveModelList(); });
    button("SpeedButton1", [this] { CopyGrid("StringGrid1"); });
    button("SpeedButton2", [this] { SaveGrid("StringGrid1"); });
    button("SpeedButton10", [this] { CopyGrid("StringGrid3"); });
    button("SpeedButton11", [this] { SaveGrid("StringGrid3"); });

    memo2_ = w_.Control<QLabel>("Memo2");
    if (memo2_) {
        memo2_->setAutoFillBackground(true);
        SetLabelBackground(Qt::white);
        memo2_->installEventFilter(this);
        // A new text asks the panel for a new layout; that is when the height is fitted again.
        if (QWidget* panel = w_.Control<QWidget>("Panel22")) panel->installEventFilter(this);
        if (auto* area = w_.Control<QScrollArea>("Memo2Area"))
            area->viewport()->installEventFilter(this);
    }
}

void ExportCommands::FitEquationPanel() {
    auto* panel = w_.Control<QFrame>("Panel22");
    auto* toolbar = w_.Control<QWidget>("Panel1");
    if (!memo2_ || !panel || !toolbar || fitting_) return;
    fitting_ = true;
    // The panel grows with the wrapped text, 10 pixels above it, up to twice the toolbar.
    // Measured from the font: the label's own heightForWidth never goes below its current
    // (fixed) height, so it could only grow.
    const int text =
        memo2_->fontMetrics()
            .boundingRect(QRect(0, 0, std::max(1, memo2_->contentsRect().width()), 1 << 20),
                          Qt::AlignCenter | Qt::TextWordWrap, memo2_->text())
            .height() +
        memo2_->height() - memo2_->contentsRect().height() + 2 * memo2_->margin();
    const int cap = 2 * toolbar->height();
    const QMargins m = panel->layout() ? panel->layout()->contentsMargins() : QMargins();
    int labelHeight = std::max(0, (cap < text ? cap : text + 10) - m.top() - m.bottom());
    if (cap < text) {
        // At the cap the strip shows whole lines: a line cut through the middle would pass for
        // the end of the equation.
        const int line = std::max(1, memo2_->fontMetrics().lineSpacing());
        const int above = memo2_->contentsRect().top() + memo2_->margin();
        labelHeight = above + std::max(1, (labelHeight - above) / line) * line;
    }
    // The label keeps the height of its text inside the scrolling strip; past the cap the
    // strip scrolls. Left to itself, the strip would give a wrapping label the height of its
    // minimum size (the text wrapped at its narrowest), and a single line would sit below the
    // strip's top, cut off.
    QWidget* strip = w_.Control<QScrollArea>("Memo2Area");
    if (strip && (memo2_->minimumHeight() != text || memo2_->maximumHeight() != text))
        memo2_->setFixedHeight(text);
    if (!strip) strip = memo2_;
    if (strip->height() != labelHeight) strip->setFixedHeight(labelHeight);
    fitting_ = false;
}

void ExportCommands::SpeedButton3Click() {
    const bool sourceCode = w_.session().Settings.SearchOption != 6;
    for (const char* name : {"MenuItem9", "MenuItem10"})
        w_.Control<QAction>(name)->setEnabled(sourceCode);
    popupMenu2_->popup(QCursor::pos());
}

void ExportCommands::CopyAllFunctions() {
    auto* grid = w_.Control<QTableWidget>("StringGrid2");
    Session& s = w_.session();
    CopyGridCommand(&w_, w_.dialogs(),
                    [grid, &s] { return GridCellTexts(grid, true, true, ModelListWholeCells(s)); });
}

void ExportCommands::CopySelectedFunction(EquationNotation notation) {
    auto* grid = w_.Control<QTableWidget>("StringGrid2");
    const int row = grid->currentRow();
    const QTableWidgetItem* idCell = row < 0 ? nullptr : grid->item(row, 0);
    const QString idText = idCell ? idCell->text() : QString();
    bool ok = false;
    const int32_t id = idText.toInt(&ok);
    if (!ok)
        throw std::invalid_argument("'" + idText.toStdString() + "' is not a valid integer value");
    Session& s = w_.session();
    if (!EntryMatchesCurrentModel(s, id)) w_.ModelList()->StringGrid2Click();
    CheckCopySize(ExportedEquationBytes(s, id, notation));
    const std::string text = ExportEquation(s, id, notation).text;
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

void ExportCommands::SaveModelList() {
    auto* grid = w_.Control<QTableWidget>("StringGrid2");
    Session& s = w_.session();
    saveDialog1_.SaveWith(&w_, w_.dialogs(), s.App.DecimalSep, [grid, &s](char delimiter) {
        return GridCellTexts(grid, true, false, ModelListWholeCells(s), true, delimiter);
    });
}

void ExportCommands::SaveGrid(const char* gridName) {
    auto* grid = w_.Control<QTableWidget>(gridName);
    Session& s = w_.session();
    saveDialog1_.SaveWith(&w_, w_.dialogs(), s.App.DecimalSep, [grid, &s](char delimiter) {
        return GridCellTexts(grid, false, true, WholeCellsFor(s, grid), true, delimiter);
    });
}

void ExportCommands::CopyGrid(const char* gridName) {
    auto* grid = w_.Control<QTableWidget>(gridName);
    Session& s = w_.session();
    CopyGridCommand(&w_, w_.dialogs(), [grid, &s] {
        return GridCellTexts(grid, false, true, WholeCellsFor(s, grid));
    });
}

void ExportCommands::CopyEquation() {
    // The strip draws a piece; the whole equation is made from the model it shows.
    Session& s = w_.session();
    CheckCopySize(EquationWholeBytes(s, memo2_));
    QApplication::clipboard()->setText(EquationWholeText(s, memo2_));
}

void ExportCommands::SetLabelBackground(const QColor& colour) {
    QPalette p = memo2_->palette();
    p.setColor(QPalette::Window, colour);
    memo2_->setPalette(p);
}

bool ExportCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        FitEquationPanel();
    if (watched != memo2_) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            SetLabelBackground(QColor(0xC0, 0xC0, 0xC0));  // pressed
            memo2Pressed_ = true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        SetLabelBackground(Qt::white);
        // A click: released over the label after a left press on it.
        if (memo2Pressed_ && e->button() == Qt::LeftButton &&
            memo2_->rect().contains(e->position().toPoint()))
            w_.RunCommand([this] { CopyEquation(); });
        if (e->button() == Qt::LeftButton) memo2Pressed_ = false;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmora
