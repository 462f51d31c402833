/*
 * Runs the manual reduce dialog: a check list of "a0" and the model's terms, with a read-only memo
 * above it showing the equation the checked items give. Fill sets both the list items and labels_,
 * which ListClicked pairs with the marks. Every list change goes through ListClicked, which
 * rebuilds the equation, records whether the memo shows it whole and sets OK through
 * ReduceOkEnabled. Copies from the memo are routed by EquationMemo to CopiedEquation, which passes
 * the selection on, builds the full equation, or refuses past the copy limit.
 */
#include "ui/search/reduce_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <functional>

#include "data/drawn_name.h"
#include "search/manual_reduce.h"
#include "search/text_budget.h"
#include "ui/common/drawn_text.h"
#include "ui/search/check_list.h"

namespace velmora {

namespace {

// The equation memo: what a copy takes comes from `copied` (the dialog's CopiedEquation).
class EquationMemo : public QPlainTextEdit {
  public:
    using QPlainTextEdit::QPlainTextEdit;
    // Left empty, the memo copies its selection the normal way.
    std::function<QMimeData*()> copied;

  protected:
    QMimeData* createMimeDataFromSelection() const override {
        if (copied) return copied();
        return QPlainTextEdit::createMimeDataFromSelection();
    }
};

}  // namespace

ReduceDialog::ReduceDialog(Session& session, QWidget* parent) : QDialog(parent), s_(session) {
    setObjectName("ReduceFrm");
    setWindowTitle("Manually\n Reduce");
    MakeFixedDialog(this, 636, 446);

    auto* memo = new EquationMemo(this);
    // The lambda captures the dialog, and the memo is the dialog's child, so the memo is destroyed
    // with it.
    memo->copied = [this] { return CopiedEquation(); };
    memo1_ = memo;
    memo1_->setObjectName("Memo1");
    memo1_->setReadOnly(true);
    memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo1_->setFixedHeight(72);
    QFont italic = memo1_->font();
    italic.setItalic(true);
    memo1_->setFont(italic);
    QPalette blue = memo1_->palette();
    blue.setColor(QPalette::Text, Qt::blue);
    memo1_->setPalette(blue);

    auto* label1 = new QLabel("Select \"a0\" constant and predictor variable(s):", this);
    label1->setObjectName("Label1");
    list_ = MakeCheckList(this, "CheckListBox1");

    auto* selectAll = MakeButton(this, "SpeedButton1", "Select All");
    auto* clearAll = MakeButton(this, "SpeedButton2", "Clear All");
    ok_ = MakeButton(this, "BitBtn1", "OK");
    ok_->setDefault(true);
    auto* cancel = MakeButton(this, "BitBtn2", "Cancel");
    auto* help = MakeButton(this, "BitBtn4", "Help");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(selectAll);
    buttons->addWidget(clearAll);
    buttons->addStretch(1);
    buttons->addWidget(help);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->addWidget(memo1_);
    column->addWidget(label1);
    column->addWidget(list_, 1);
    column->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(selectAll, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(clearAll, &QPushButton::clicked, this, [this] { ClearAll(); });
    connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested("MR.html"); });
    // Check marks change by mouse or by Space; either way the equation and OK follow.
    connect(list_, &QListWidget::itemChanged, this, [this] { ListClicked(); });
    connect(list_, &QListWidget::itemClicked, this, [this] { ListClicked(); });
}

void ReduceDialog::Fill() {
    labels_ = ReduceItemLabels(s_, kDrawnNameChars);
    FillCheckList(list_, labels_);
}

std::vector<uint8_t> ReduceDialog::Checked() const { return CheckMarks(list_); }

void ReduceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // SelectAll checks every item and chooses the layout. The "a0" item is then set from FirstCoef
    // with signals blocked, and the final ListClicked updates the equation and OK once.
    SelectAll();
    if (list_->count() > 0) {
        const QSignalBlocker block(list_);
        // Example: FirstCoef 1 leaves "a0" checked; any other value unchecks it.
        list_->item(0)->setCheckState(s_.Model.FirstCoef == 1 ? Qt::Checked : Qt::Unchecked);
    }
    ListClicked();
}

void ReduceDialog::SelectAll() {
    SetAllChecks(list_, true);
    ListClicked();
    // Only row 0 is measured because MakeCheckList sets uniform item sizes. Example: 20 items of
    // 18 px need 360 px, so a list 300 px high gets two columns.
    const int itemHeight = list_->count() > 0 ? list_->sizeHintForRow(0) : 0;
    SetColumns(itemHeight * list_->count() > list_->height() ? 2 : 1);
}

void ReduceDialog::ClearAll() {
    SetAllChecks(list_, false);
    ListClicked();
}

void ReduceDialog::ListClicked() {
    const std::vector<uint8_t> checked = Checked();
    const std::string equation =
        ReducedEquationText(DrawnNameText(s_.Data.YName, kDrawnNameChars), labels_, checked);
    // CopiedEquation relies on this flag. It holds only when NamesDrawnWhole is true and the
    // equation fits in kDrawnTextChars.
    shownWhole_ = NamesDrawnWhole(s_.Data) && equation.size() <= kDrawnTextChars;
    memo1_->setPlainText(DrawnText(equation));
    // OK depends on both the model's FirstCoef and the marks, not on the marks alone.
    ok_->setEnabled(ReduceOkEnabled(s_.Model.FirstCoef, checked));
}

QMimeData* ReduceDialog::CopiedEquation() const {
    // The caller takes ownership of the returned object, as with QPlainTextEdit's own
    // createMimeDataFromSelection.
    auto* data = new QMimeData;
    if (shownWhole_) {
        // When the memo shows the equation whole, the selected text is exactly what the user sees.
        data->setText(memo1_->textCursor().selection().toPlainText());
        return data;
    }
    // The memo draws names cut or isolated: the copy is the whole equation, made from the model
    // with each name's own characters, measured first.
    const std::vector<uint8_t> checked = Checked();
    const size_t bytes = ReducedEquationBytes(s_, checked);
    // The size is measured before the text is built, so an equation past the limit is never
    // assembled.
    if (bytes > CopyLimitBytes()) {
        // Qt puts whatever comes back on the clipboard: it gets what the clipboard holds.
        if (const QMimeData* held = QApplication::clipboard()->mimeData())
            for (const QString& format : held->formats()) data->setData(format, held->data(format));
        // const_cast is needed to emit from a const method. The queued call emits CopyRefused
        // after Qt's copy has returned, not from inside it.
        auto* self = const_cast<ReduceDialog*>(this);
        QMetaObject::invokeMethod(
            self,
            [self, bytes] {
                emit self->CopyRefused(QString::fromStdString(CopyLimitRefusal(bytes)));
            },
            Qt::QueuedConnection);
        return data;
    }
    data->setText(
        QString::fromStdString(ReducedEquationText(s_.Data.YName, ReduceItemLabels(s_), checked)));
    return data;
}

void ReduceDialog::SetColumns(int columns) {
    columns_ = columns;
    if (columns == 2) {
        // Top to bottom, then on into the second column; more items scroll sideways.
        list_->setFlow(QListView::TopToBottom);
        list_->setWrapping(true);
        list_->setResizeMode(QListView::Adjust);
        list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Each column gets half the viewport width minus a small margin. Example: a 600 px
        // viewport gives grid cells 298 px wide.
        const int width = (list_->viewport()->width() - 4) / 2;
        list_->setGridSize(QSize(width, list_->sizeHintForRow(0)));
    } else {
        list_->setFlow(QListView::TopToBottom);
        list_->setWrapping(false);
        // An empty QSize turns the grid off, so items go back to their own size hints.
        list_->setGridSize(QSize());
        list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

}  // namespace velmora
