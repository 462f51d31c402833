/*
 * Keeps at most one override cursor pushed: active_ records whether this object pushed one, so Set
 * only changes its shape and Restore pops it exactly once.
 */
#include "ui/common/override_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace velmora {

void OverrideCursor::Set(Qt::CursorShape shape) {
    if (active_) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        active_ = true;
    }
}

void OverrideCursor::Restore() {
    if (!active_) return;
    QGuiApplication::restoreOverrideCursor();
    active_ = false;
}

}  // namespace velmora
