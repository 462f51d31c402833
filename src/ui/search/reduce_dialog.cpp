#include "ui/search/reduce_dialog.h"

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

#include "data/drawn_name.h"
#include "search/manual_reduce.h"
#include "ui/common/drawn_text.h"
#include "ui/search/check_list.h"

namespace velmora {

namespace {

// The equation memo: a selection copies the equation's text without the marks that isolate its
// names on screen.
class EquationMemo : public QPlainTextEdit {
  public:
    using QPlainTextEdit::QPlainTextEdit;

  protected:
    QMimeData* createMimeDataFromSelection() const override {
        auto* data = new QMimeData;
        data->setText(WithoutIsolates(textCursor().selection().toPlainText()));
        return data;
    }
};

}  // namespace

ReduceDialog::ReduceDialog(Session& session, QWidget* parent) : QDialog(parent), s_(session) {
    setObjectName("ReduceFrm");
    setWindowTitle("Manually\n Reduce");
    MakeFixedDialog(this, 636, 446);

    memo1_ = new EquationMemo(this);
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
    SelectAll();
    if (list_->count() > 0) {
        const QSignalBlocker block(list_);
        list_->item(0)->setCheckState(s_.Model.FirstCoef == 1 ? Qt::Checked : Qt::Unchecked);
    }
    ListClicked();
}

void ReduceDialog::SelectAll() {
    SetAllChecks(list_, true);
    ListClicked();
    const int itemHeight = list_->count() > 0 ? list_->sizeHintForRow(0) : 0;
    SetColumns(itemHeight * list_->count() > list_->height() ? 2 : 1);
}

void ReduceDialog::ClearAll() {
    SetAllChecks(list_, false);
    ListClicked();
}

void ReduceDialog::ListClicked() {
    const std::vector<uint8_t> checked = Checked();
    memo1_->setPlainText(DrawnText(
        ReducedEquationText(DrawnNameText(s_.Data.YName, kDrawnNameChars), labels_, checked)));
    ok_->setEnabled(ReduceOkEnabled(s_.Model.FirstCoef, checked));
}

void ReduceDialog::SetColumns(int columns) {
    columns_ = columns;
    if (columns == 2) {
        // Top to bottom, then on into the second column; more items scroll sideways.
        list_->setFlow(QListView::TopToBottom);
        list_->setWrapping(true);
        list_->setResizeMode(QListView::Adjust);
        list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int width = (list_->viewport()->width() - 4) / 2;
        list_->setGridSize(QSize(width, list_->sizeHintForRow(0)));
    } else {
        list_->setFlow(QListView::TopToBottom);
        list_->setWrapping(false);
        list_->setGridSize(QSize());
        list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

}  // namespace velmora
