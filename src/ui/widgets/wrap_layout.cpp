/*
 * Flows items left to right in lines, starting a new line before an item that would pass the right
 * edge. One routine, arrange, both measures and places. heightForWidth and minimumSize call it
 * only to measure, and setGeometry calls it to place, so the height asked for matches the height
 * placing uses. The layout owns its items and deletes those it still holds when destroyed.
 */
#include "ui/widgets/wrap_layout.h"

#include <QWidget>
#include <algorithm>

namespace velmora {

WrapLayout::WrapLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

int WrapLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* WrapLayout::itemAt(int index) const {
    // A null item past the end tells callers walking the items where to stop.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// No direction expands: the layout asks for no room beyond its hints.
Qt::Orientations WrapLayout::expandingDirections() const { return {}; }

bool WrapLayout::hasHeightForWidth() const { return true; }

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::sizeHint() const {
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // Spacing goes only between shown items; empty ones take no room.
        width += hint.width() + (shown++ > 0 ? horizontalSpacing_ : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize WrapLayout::minimumSize() const {
    int width = 0;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) width = std::max(width, item->sizeHint().width());
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // For a zero-width area, right() is one less than left(); clamping keeps the fit test below
    // meaningful.
    const int right = std::max(area.left(), area.right());
    int y = area.top();
    int first = 0;  // the first item of the current line
    const int n = static_cast<int>(items_.size());
    while (first < n) {
        // Fill the line: every item whose hint fits, and at least one.
        int end = first, width = 0, height = 0, shown = 0;
        for (; end < n; ++end) {
            const QLayoutItem* item = items_[end];
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            const int wider = width + (shown > 0 ? horizontalSpacing_ : 0) + hint.width();
            // QRect's right edge is left + width - 1. With left 0 and width 100, right is 99:
            // items of 60 and 40 with spacing 8 need 108, so the 40 starts a new line. The first
            // shown item of a line always stays, even if too wide.
            if (shown > 0 && area.left() + wider - 1 > right) break;
            width = wider;
            height = std::max(height, hint.height());
            ++shown;
        }
        if (place) {
            // Left-aligned items from the left edge; from the first right-aligned one on, the
            // rest of the line stands against the right edge.
            int x = area.left();
            bool pushed = false;
            for (int i = first; i < end; ++i) {
                QLayoutItem* item = items_[i];
                if (item->isEmpty()) continue;
                if (!pushed && (item->alignment() & Qt::AlignRight)) {
                    pushed = true;
                    // Area width 100, line width 70: after a 30-wide item x is 38, so a
                    // right-aligned 32-wide item goes to 100 - (70 - 38) = 68 and ends at the
                    // edge. The max never moves it left.
                    x = std::max(x, area.left() + area.width() - (width - (x - area.left())));
                }
                const QSize hint = item->sizeHint();
                // An item that cannot reach the line's height is centred in it vertically.
                const int h = std::min(height, item->maximumSize().height());
                item->setGeometry(QRect(x, y + (height - h) / 2, hint.width(), h));
                x += hint.width() + horizontalSpacing_;
            }
        }
        y += height;
        first = end;
        if (first < n) y += verticalSpacing_;
    }
    // Line heights plus the spacing between lines plus the margins; with no items, just the
    // margins.
    return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace velmora
