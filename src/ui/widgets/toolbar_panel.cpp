#include "ui/widgets/toolbar_panel.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QToolButton>

namespace velmora {

ToolbarPanel::ToolbarPanel(QWidget* parent)
    : QWidget(parent),
      strip_(new QWidget(this)),
      more_(new QToolButton(this)),
      menu_(new QMenu(this)) {
    strip_->setObjectName("ToolbarStrip");
    menu_->setObjectName("ToolbarMoreMenu");
    menu_->setToolTipsVisible(true);
    more_->setObjectName("ToolbarMore");
    more_->setText(QString(QChar(0x00BB)));
    more_->setToolTip("More commands");
    more_->setAutoRaise(true);
    more_->setFocusPolicy(Qt::NoFocus);
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setMenu(menu_);
    // The arrow Qt adds to a button with a menu would crowd the "»" in its narrow column.
    more_->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0px; }");
    more_->hide();
    connect(menu_, &QMenu::aboutToShow, this, &ToolbarPanel::SyncMenu);
}

void ToolbarPanel::SetGroups(const std::vector<QWidget*>& groups, int fullWidth) {
    groups_ = groups;
    fullWidth_ = fullWidth;
    menu_->clear();
    entries_.clear();
    for (size_t g = 0; g < groups_.size(); ++g) {
        if (g > 0) menu_->addSeparator();
        for (QToolButton* button :
             groups_[g]->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Captions are set over two lines for the toolbar; the menu reads them as one.
            QAction* action = menu_->addAction(button->icon(), button->text().simplified());
            action->setObjectName(button->objectName() + "More");
            connect(action, &QAction::triggered, button, &QToolButton::click);
            button->installEventFilter(this);
            entries_.push_back({button, action, g});
        }
    }
    updateGeometry();
    Fit();
}

QSize ToolbarPanel::sizeHint() const { return {fullWidth_, height()}; }

QSize ToolbarPanel::minimumSizeHint() const {
    const int first = groups_.empty() ? 0 : groups_.front()->geometry().right() + 1;
    return {first + kMoreButtonWidth, height()};
}

void ToolbarPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Fit();
}

bool ToolbarPanel::eventFilter(QObject* watched, QEvent* event) {
    // A button shown or hidden in a cut-off group decides whether "»" has anything to offer.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) Fit();
    return QWidget::eventFilter(watched, event);
}

void ToolbarPanel::Fit() {
    const int w = width();
    const int h = height();
    firstCut_ = groups_.size();
    if (fullWidth_ <= w) {
        strip_->setGeometry(0, 0, w, h);
        more_->hide();
        return;
    }
    const int room = w - kMoreButtonWidth;
    for (size_t g = 0; g < groups_.size(); ++g) {
        if (groups_[g]->geometry().right() >= room) {
            firstCut_ = g;
            break;
        }
    }
    // A group is shown whole or not at all; the separator before the first one cut stays as the
    // border of "»".
    const int shown = firstCut_ < groups_.size() ? std::min(groups_[firstCut_]->x(), room) : room;
    strip_->setGeometry(0, 0, std::max(shown, 0), h);
    bool offered = false;
    for (const Entry& e : entries_)
        offered = offered || (e.group >= firstCut_ && !e.button->isHidden());
    more_->setGeometry(w - kMoreButtonWidth, 0, kMoreButtonWidth, h);
    more_->setVisible(offered);
    more_->raise();
}

void ToolbarPanel::SyncMenu() {
    for (const Entry& e : entries_) {
        e.action->setVisible(e.group >= firstCut_ && !e.button->isHidden());
        e.action->setEnabled(e.button->isEnabled());
        e.action->setToolTip(e.button->toolTip());
    }
}

}  // namespace velmora
