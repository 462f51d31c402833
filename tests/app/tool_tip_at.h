// The tooltip a widget shows when the mouse pauses over it, asked for as Qt asks.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPoint>
#include <QString>
#include <QToolTip>
#include <QWidget>

namespace velmora {

// The tooltip `widget` shows for a pause of the mouse at `pos`.
inline QString ToolTipAt(QWidget* widget, const QPoint& pos) {
    // A tip hides after a delay; the one of an earlier pause must not count for this one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "qtooltip_label") w->hide();
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace velmora
