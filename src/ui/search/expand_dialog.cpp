/*
 * Runs the Expand dialog: a check list of data columns 2 onward, the base functions listed for the
 * selected column, and a label with the term these choices build. expandFunc_ holds one function
 * code per data column. VariableClicked refills the function list for the selected column and then
 * calls FunctionClicked, which stores the clicked function for a checked column, rebuilds the term
 * text through Factors and sets OK. List row r is data column r + 2 throughout, and a function's
 * code is range_.First plus its row.
 */
#include "ui/search/expand_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "data/drawn_name.h"
#include "ui/common/drawn_text.h"
#include "ui/search/check_list.h"

namespace velmora {

ExpandDialog::ExpandDialog(Session& session, QWidget* parent) : QDialog(parent), s_(session) {
    setObjectName("FrmAdd");
    setWindowTitle("Expand");
    MakeFixedDialog(this, 388, 340);

    auto* label2 = new QLabel("Select X variable:", this);
    label2->setObjectName("Label2");
    listBox1_ = MakeCheckList(this, "ListBox1");
    auto* label3 = new QLabel("Select a function:", this);
    label3->setObjectName("Label3");
    listBox2_ = new QListWidget(this);
    listBox2_->setObjectName("ListBox2");
    listBox2_->setSelectionMode(QAbstractItemView::SingleSelection);
    listBox2_->setUniformItemSizes(true);

    auto* label4 = new QLabel("New predictor variable:", this);
    label4->setObjectName("Label4");
    label4->setAlignment(Qt::AlignCenter);
    QFont bold = label4->font();
    bold.setBold(true);
    label4->setFont(bold);

    label1_ = new QLabel(this);
    label1_->setObjectName("Label1");
    label1_->setTextFormat(Qt::PlainText);  // a term label of the user's names
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setWordWrap(true);
    label1_->setFont(bold);
    QPalette blue = label1_->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    label1_->setPalette(blue);
    label1_->setFixedSize(364, 44);

    ok_ = MakeButton(this, "BitBtn1", "OK");
    auto* cancel = MakeButton(this, "BitBtn2", "Cancel");
    auto* reset = MakeButton(this, "BitBtn3", "Reset");
    auto* help = MakeButton(this, "BitBtn4", "Help");

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(label2);
    left->addWidget(listBox1_, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(label3);
    right->addWidget(listBox2_, 1);
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->addLayout(lists, 1);
    column->addWidget(label4);
    column->addWidget(label1_, 0, Qt::AlignHCenter);
    column->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
    connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested("ME.html"); });

    // A click on a variable, a move of the selection by keyboard and a check mark changed by
    // mouse or Space all count as a click on that variable.
    connect(listBox1_, &QListWidget::currentRowChanged, this, [this] { VariableClicked(); });
    // itemClicked also fires when the user clicks the row that is already current, where
    // currentRowChanged stays silent, so clicking a variable again still refreshes its functions.
    connect(listBox1_, &QListWidget::itemClicked, this, [this] { VariableClicked(); });
    // itemChanged carries check-mark changes. FillCheckList blocks signals, so refilling the list
    // never comes through here.
    connect(listBox1_, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { OnCheckChanged(listBox1_->row(item)); });
    connect(listBox2_, &QListWidget::currentRowChanged, this, [this] { FunctionClicked(); });
    connect(listBox2_, &QListWidget::itemClicked, this, [this] { FunctionClicked(); });
}

void ExpandDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example restoring a minimised window, and
    // keep the user's choices. Only a show started by the program resets them.
    if (event->spontaneous()) return;
    Reset();
    FunctionClicked();
}

std::vector<TermFactor> ExpandDialog::Factors() const {
    return ExpandTermFactors(s_, expandFunc_, CheckMarksByColumn());
}

int32_t ExpandDialog::ExpandFunc(int32_t col) const {
    // Any column outside 0..size-1, negatives included, reports kNoExpandFunc instead of indexing
    // past the vector.
    return col >= 0 && static_cast<std::size_t>(col) < expandFunc_.size()
               ? expandFunc_[static_cast<std::size_t>(col)]
               : kNoExpandFunc;
}

std::vector<uint8_t> ExpandDialog::CheckMarksByColumn() const {
    std::vector<uint8_t> marks(2, 0);  // columns 0 and 1 are never predictors
    const std::vector<uint8_t> items = CheckMarks(listBox1_);
    // The two leading zeros make the index equal the data column: list row r lands at marks[r +
    // 2].
    marks.insert(marks.end(), items.begin(), items.end());
    return marks;
}

int32_t ExpandDialog::SelectedColumn() const {
    const int row = SelectedRow(listBox1_);
    // Column 0 is never listed, so it can stand for no selection.
    return row < 0 ? 0 : row + 2;
}

void ExpandDialog::Reset() {
    std::vector<std::string> names;
    // Columns run from 2 to DataColCount inclusive; with DataColCount below 2 the list is empty.
    for (int32_t c = 2; c <= s_.Data.DataColCount; ++c)
        names.push_back(
            DrawnNameText(s_.Data.ColumnNames[static_cast<std::size_t>(c)], kDrawnNameChars));
    FillCheckList(listBox1_, names);
    // DataColCount + 1 slots make index c valid for every listed column c, and the max with 1
    // keeps at least two slots. Example: DataColCount 5 gives six slots, indices 0..5.
    expandFunc_.assign(static_cast<std::size_t>(std::max(s_.Data.DataColCount, 1)) + 1,
                       kNoExpandFunc);
    label1_->clear();
    {
        // Blocking stops currentRowChanged from running FunctionClicked during the clear; the call
        // below recomputes the label and OK once.
        const QSignalBlocker block(listBox2_);
        listBox2_->clear();
    }
    // With nothing selected, c is 0, so OK ends disabled.
    FunctionClicked();
}

void ExpandDialog::VariableClicked() {
    const int32_t c = SelectedColumn();
    if (c == 0) return;  // nothing selected: nothing to show
    const std::vector<std::string> texts = ExpandFunctionTexts(s_, c, range_, kDrawnNameChars);
    {
        const QSignalBlocker block(listBox2_);
        listBox2_->clear();
        for (const std::string& t : texts) listBox2_->addItem(DrawnText(t));
        // No function starts selected. For a checked column the stored function is selected again
        // just below.
        listBox2_->setCurrentRow(-1);
        listBox2_->clearSelection();
        const bool checked = listBox1_->item(c - 2)->checkState() == Qt::Checked;
        if (checked) {
            // Example: with range_.First 10 and a stored code 13, row 3 is selected. A code whose
            // index falls outside the listed rows leaves nothing selected.
            const int32_t index = expandFunc_[static_cast<std::size_t>(c)] - range_.First;
            if (index >= 0 && index < listBox2_->count()) {
                listBox2_->setCurrentRow(index);
                listBox2_->scrollToItem(listBox2_->item(index));
            }
        } else {
            // Unchecking a variable forgets its function.
            expandFunc_[static_cast<std::size_t>(c)] = kNoExpandFunc;
        }
    }
    // This runs after the blocker is gone, so the label and OK follow the refilled list.
    FunctionClicked();
}

void ExpandDialog::FunctionClicked() {
    const int32_t c = SelectedColumn();
    const int function = SelectedRow(listBox2_);
    bool ok = c != 0 && function >= 0;
    // Only a checked variable stores a function. For an unchecked one the click changes no stored
    // choice.
    if (ok && listBox1_->item(c - 2)->checkState() == Qt::Checked)
        expandFunc_[static_cast<std::size_t>(c)] = range_.First + function;
    const std::string text = ExpandTermText(s_, Factors(), kDrawnNameChars);
    label1_->setText(DrawnText(text));
    // Even with a variable and a function selected, OK stays disabled while the term text comes
    // back empty.
    if (text.empty()) ok = false;
    ok_->setEnabled(ok);
}

void ExpandDialog::OnCheckChanged(int row) {
    if (row < 0) return;
    // Moving the current row emits currentRowChanged, which already runs VariableClicked;
    // returning here avoids running it twice.
    if (listBox1_->currentRow() != row) {
        listBox1_->setCurrentRow(row);  // runs VariableClicked through the selection
        return;
    }
    // SelectedRow needs the item to be selected as well as current, so the item is selected before
    // VariableClicked reads it.
    if (!listBox1_->item(row)->isSelected()) listBox1_->item(row)->setSelected(true);
    VariableClicked();
}

}  // namespace velmora
