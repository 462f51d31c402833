/*
 * Builds and reads the checkable list widgets and the fixed-size dialog frames that the expand,
 * reduce and lock dialogs share. FillCheckList and SetAllChecks block the list's signals while
 * they change items, so refilling or bulk checking does not fire the dialogs' itemChanged
 * handlers; CheckMarks and SelectedRow read the state back.
 */
#include "ui/search/check_list.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "ui/common/drawn_text.h"

namespace velmora {

QListWidget* MakeCheckList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}

void FillCheckList(QListWidget* list, const std::vector<std::string>& texts,
                   const std::vector<uint8_t>& checks) {
    const QSignalBlocker block(list);
    list->clear();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto* item = new QListWidgetItem(DrawnText(texts[i]), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Any non-zero byte counts as checked, and texts past the end of `checks` stay unchecked.
        // Example: three texts with checks {1} give checked, unchecked, unchecked.
        item->setCheckState(i < checks.size() && checks[i] ? Qt::Checked : Qt::Unchecked);
    }
    // With no current row and no selection, SelectedRow returns -1 after every fill until the user
    // picks an item.
    list->setCurrentRow(-1);
    list->clearSelection();
}

std::vector<uint8_t> CheckMarks(const QListWidget* list) {
    std::vector<uint8_t> marks;
    marks.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i)
        marks.push_back(list->item(i)->checkState() == Qt::Checked ? 1 : 0);
    return marks;
}

void SetAllChecks(QListWidget* list, bool checked) {
    const QSignalBlocker block(list);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int SelectedRow(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    // A current item can exist without being selected, for example after clearSelection, and that
    // counts as no selection here.
    return item && item->isSelected() ? list->row(item) : -1;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

void MakeFixedDialog(QDialog* dialog, int width, int height) {
    // The close button and system menu stay, but there are no minimise or maximise buttons, and
    // setFixedSize stops resizing.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(width, height);
}

}  // namespace velmora
