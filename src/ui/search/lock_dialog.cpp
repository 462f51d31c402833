/*
 * Runs the Lock dialog over the session's current model. On each show started by the program, the
 * list is refilled with one label per term and the current locks as check marks. After every
 * change, LockOkEnabled on the marks decides whether OK is enabled.
 */
#include "ui/search/lock_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "search/term_locks.h"
#include "ui/common/drawn_text.h"
#include "ui/search/check_list.h"

namespace velmora {

LockDialog::LockDialog(Session& session, QWidget* parent) : QDialog(parent), s_(session) {
    setObjectName("FrmLock");
    setWindowTitle("Lock");
    MakeFixedDialog(this, 375, 341);

    auto* label2 = new QLabel("Select predictor variable(s) to lock:", this);
    label2->setObjectName("Label2");
    list_ = MakeCheckList(this, "CheckListBox1");
    ok_ = MakeButton(this, "BitBtn1", "OK");
    // OK is the default button, so Enter accepts whenever OK is enabled. The buttons from
    // MakeButton never take Enter for themselves.
    ok_->setDefault(true);
    auto* cancel = MakeButton(this, "BitBtn2", "Cancel");
    auto* clearAll = MakeButton(this, "BitBtn3", "Clear All");
    auto* help = MakeButton(this, "BitBtn4", "Help");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addWidget(clearAll);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->addWidget(label2);
    column->addWidget(list_, 1);
    column->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(clearAll, &QPushButton::clicked, this, [this] { ClearAll(); });
    connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested("lock.html"); });
    // itemChanged covers toggles by mouse and by Space. itemClicked also refreshes OK when a click
    // changes no mark.
    connect(list_, &QListWidget::itemChanged, this, [this] { ListClicked(); });
    connect(list_, &QListWidget::itemClicked, this, [this] { ListClicked(); });
}

std::vector<uint8_t> LockDialog::Checked() const { return CheckMarks(list_); }

void LockDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show from the window system keeps the user's unsaved marks; only a show
    // started by the program reloads them.
    if (event->spontaneous()) return;
    FillCheckList(list_, LockItemLabels(s_, kDrawnNameChars), CurrentLocks(s_));
    // FillCheckList emits no signals, so this call sets OK for the loaded locks.
    ListClicked();
}

void LockDialog::ClearAll() {
    // SetAllChecks is silent too, hence the explicit ListClicked.
    SetAllChecks(list_, false);
    ListClicked();
}

void LockDialog::ListClicked() { ok_->setEnabled(LockOkEnabled(Checked())); }

}  // namespace velmora
