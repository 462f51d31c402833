/*
 * Builds a fixed-size modal list of worksheet names with OK and Cancel, where OK is enabled only
 * while a row is selected. Choose refills the list, preselects the active sheet, runs the dialog
 * and reads the selection back. showEvent checks OK again and calls the cursor restorer each time
 * the program shows the window.
 */
#include "ui/app/worksheet_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/common/drawn_text.h"

namespace velmora {

WorksheetDialog::WorksheetDialog(Session& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      session_(session) {
    setObjectName("FrmWorksheet");
    setWindowTitle("Select a Worksheet");

    auto* layout = new QVBoxLayout(this);
    auto* label1 = new QLabel(
        "The file you selected contains multiple worksheets.\nPlease specify one worksheet to "
        "open:",
        this);
    label1->setObjectName("Label1");
    layout->addWidget(label1);

    listBox1_ = new QListWidget(this);
    listBox1_->setObjectName("ListBox1");
    listBox1_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(listBox1_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bitBtn1_ = new QPushButton("OK", this);
    bitBtn1_->setObjectName("BitBtn1");
    bitBtn1_->setDefault(true);
    bitBtn2_ = new QPushButton("Cancel", this);
    bitBtn2_->setObjectName("BitBtn2");
    bitBtn2_->setAutoDefault(false);
    buttons->addWidget(bitBtn1_);
    buttons->addWidget(bitBtn2_);
    layout->addLayout(buttons);
    // A fixed border: the window keeps the size its contents ask for.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(bitBtn1_, &QPushButton::clicked, this, &QDialog::accept);
    connect(bitBtn2_, &QPushButton::clicked, this, &QDialog::reject);
    // Both signals lead to the same check, so OK follows the selection however it changes.
    connect(listBox1_, &QListWidget::itemSelectionChanged, this, &WorksheetDialog::UpdateOk);
    connect(listBox1_, &QListWidget::itemClicked, this, &WorksheetDialog::UpdateOk);
}

void WorksheetDialog::UpdateOk() { bitBtn1_->setEnabled(!listBox1_->selectedItems().isEmpty()); }

void WorksheetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window.
    // They are skipped, so the restorer runs only when the program shows the dialog.
    if (event->spontaneous()) return;
    UpdateOk();
    if (restoreCursor_) restoreCursor_();
}

std::optional<int32_t> WorksheetDialog::Choose(const std::vector<std::string>& names,
                                               int32_t active) {
    listBox1_->clear();
    for (const std::string& name : names) listBox1_->addItem(DrawnName(name));
    // An active index out of range leaves no row selected, so OK starts disabled; for example, -1
    // with three names.
    if (active >= 0 && active < listBox1_->count()) listBox1_->setCurrentRow(active);
    UpdateOk();
    if (exec() != QDialog::Accepted) return std::nullopt;
    const QList<QListWidgetItem*> chosen = listBox1_->selectedItems();
    // An accept that finds no selection also yields nothing.
    if (chosen.isEmpty()) return std::nullopt;
    // The row is zero-based and matches the position in names, since the items were added in that
    // order.
    return listBox1_->row(chosen.front());
}

}  // namespace velmora
