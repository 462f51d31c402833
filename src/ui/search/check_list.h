// The check lists of the manual expand, reduce and lock dialogs: list widgets whose items carry
// check marks, toggled by mouse or by the Space key.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace velmora {

// A list widget of checkable items, single selection, named `name`.
QListWidget* MakeCheckList(QWidget* parent, const char* name);

// Replaces the items by `texts`, each checked as `checks` says (missing: unchecked), none
// selected, without emitting the list's signals.
void FillCheckList(QListWidget* list, const std::vector<std::string>& texts,
                   const std::vector<uint8_t>& checks = {});

// The check marks in item order.
std::vector<uint8_t> CheckMarks(const QListWidget* list);

// Checks or unchecks every item without emitting the list's signals.
void SetAllChecks(QListWidget* list, bool checked);

// The row of the current item when it is also selected, else -1.
int SelectedRow(const QListWidget* list);

// A push button that never takes Enter for itself, so Enter reaches the dialog's default button.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text);

// The fixed client size and border of these dialogs: a title with the system menu only.
void MakeFixedDialog(QDialog* dialog, int width, int height);

}  // namespace velmora
