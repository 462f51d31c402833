/*
 * Builds a group box of radio buttons held in one exclusive QButtonGroup, where each button's id
 * is its list index. Because of that, the group's checked id is the item index, and lookups by
 * index go through the group's id table. One choice is kept and turned into a single itemChanged
 * signal.
 */
#include "ui/widgets/radio_group.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace velmora {

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(2);
    // A column count of zero or less is treated as one column.
    const int cols = columns < 1 ? 1 : columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        // Row by row: with five items in two columns, item 4 goes to row 2, column 0.
        grid->addWidget(button, i / cols, i % cols);
    }
    // idToggled fires for program changes too, and only when the choice changes.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A change toggles two buttons, the old one off and the new one on; only the second is
        // passed on.
        if (checked) emit itemChanged(id);
    });
}

int RadioGroup::Count() const { return static_cast<int>(group_->buttons().size()); }

int RadioGroup::ItemIndex() const { return group_->checkedId(); }

void RadioGroup::SetItemIndex(int index) {
    // Choosing the item already chosen does nothing and emits nothing.
    if (index == ItemIndex()) return;
    if (QRadioButton* button = Button(index)) {
        button->setChecked(true);
        return;
    }
    // No item: the exclusive group would refuse to uncheck the chosen button.
    if (QAbstractButton* current = group_->checkedButton()) {
        group_->setExclusive(false);
        current->setChecked(false);
        group_->setExclusive(true);
    }
}

QString RadioGroup::ItemText(int index) const {
    QRadioButton* button = Button(index);
    return button ? button->text() : QString();
}

void RadioGroup::SetItemText(int index, const QString& text) {
    if (QRadioButton* button = Button(index)) button->setText(text);
}

QRadioButton* RadioGroup::Button(int index) const {
    // qobject_cast gives null for an id with no button, so out-of-range indexes are ignored by the
    // callers above.
    return qobject_cast<QRadioButton*>(group_->button(index));
}

}  // namespace velmora
