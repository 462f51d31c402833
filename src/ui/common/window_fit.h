// Keeps a top-level window within the screen it opens on. Remembered bounds may come from a larger
// screen, another monitor layout or a damaged settings file; the window must still open where its
// title bar can be reached and without a size no screen can show.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace velmora {

// Left and top of the window's frame, width and height of its client area: the way the window
// reports and remembers its place (pos() and size()).
struct WindowBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowBounds&) const = default;
};

// Room left for a title bar and borders the window system has not reported yet (before the
// first show): enough for the usual decorations, so a shrunken window fits with them.
inline constexpr QMargins kFrameAllowance{8, 40, 8, 8};

// Where a window with the `wanted` bounds goes on a screen whose free area is `available`.
// `frame` is the decoration the window system has reported, or nothing when it has not yet.
// Bounds that lie within the area (with the reported frame, or none) come back unchanged. Others
// are made no larger than the area less the frame (kFrameAllowance when unreported), never
// smaller than `minimum`, and moved so the whole window, its title bar first, is on the area.
// Every value of `wanted` is accepted, however large or negative.
WindowBounds FitWindowBounds(const WindowBounds& wanted, const QRect& available,
                             const std::optional<QMargins>& frame, const QSize& minimum);

// Moves and sizes `window` to `wanted`, fitted to the free area of the screen at the wanted
// position (the primary screen when none is there). Called before the first show, so an
// oversized window is never drawn.
void PlaceWindow(QWidget* window, const WindowBounds& wanted);

}  // namespace velmora
