#include "ui/common/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>

namespace velmora {
namespace {

// One direction of the fit, in 64 bits so that stored extremes cannot overflow.
struct Span {
    int64_t start;
    int64_t length;
};

Span FitSpan(int64_t start, int64_t length, int64_t areaStart, int64_t areaLength, int64_t before,
             int64_t after, int64_t minimum) {
    length = std::max<int64_t>({std::min(length, areaLength - before - after), minimum, 1});
    const int64_t outer = length + before + after;
    // A window wider than the area (its minimum) starts at the area's start: the title bar and
    // its buttons stay on the screen.
    const int64_t last = std::max(areaStart, areaStart + areaLength - outer);
    return {std::clamp(start, areaStart, last), length};
}

}  // namespace

WindowBounds FitWindowBounds(const WindowBounds& wanted, const QRect& available,
                             const std::optional<QMargins>& frame, const QSize& minimum) {
    if (available.isEmpty()) return wanted;
    const QMargins seen = frame.value_or(QMargins());
    const int64_t left = wanted.left, top = wanted.top;
    // The window cannot be made smaller than its minimum, whatever was stored.
    const int64_t width = std::max(wanted.width, minimum.width());
    const int64_t height = std::max(wanted.height, minimum.height());
    const int64_t outerWidth = width + seen.left() + seen.right();
    const int64_t outerHeight = height + seen.top() + seen.bottom();
    const bool fits = wanted.width > 0 && wanted.height > 0 && left >= available.left() &&
                      top >= available.top() &&
                      left + outerWidth <= int64_t{available.left()} + available.width() &&
                      top + outerHeight <= int64_t{available.top()} + available.height();
    if (fits) return wanted;

    const QMargins m = frame.value_or(kFrameAllowance);
    const Span x = FitSpan(left, wanted.width, available.left(), available.width(), m.left(),
                           m.right(), minimum.width());
    const Span y = FitSpan(top, wanted.height, available.top(), available.height(), m.top(),
                           m.bottom(), minimum.height());
    // Each value now lies within the area, or is a minimum size the window asked for.
    return {static_cast<int>(x.start), static_cast<int>(y.start), static_cast<int>(x.length),
            static_cast<int>(y.length)};
}

void PlaceWindow(QWidget* window, const WindowBounds& wanted) {
    const QScreen* screen = QGuiApplication::screenAt(QPoint(wanted.left, wanted.top));
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Until the window is shown the window system has not said how large its frame is.
    std::optional<QMargins> frame;
    if (window->isVisible() && window->windowHandle())
        frame = window->windowHandle()->frameMargins();
    const WindowBounds b =
        screen ? FitWindowBounds(wanted, screen->availableGeometry(), frame, window->minimumSize())
               : wanted;
    window->move(b.left, b.top);
    window->resize(b.width, b.height);
}

}  // namespace velmora
