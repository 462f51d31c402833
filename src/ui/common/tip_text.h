// Tooltip texts that fit on the screen. Qt lays out a plain-text tooltip on one line per line
// break, however wide, and wraps a rich-text one only between words: a long path or name would run
// off the screen. These texts are broken into lines that fit before they are set.
#pragma once

#include <QString>

class QFontMetrics;
class QWidget;

namespace velmora {

// `text` with line breaks put in wherever a line is wider than `widest` pixels in `metrics`:
// after the last path separator or blank that keeps the line within `widest`, otherwise between
// two characters. Nothing is left out; lines already narrow enough stay as they are.
QString WrappedTipText(const QString& text, const QFontMetrics& metrics, int widest);

// `text` as the tooltip of `widget`: wrapped at the tooltip font to the width a tooltip may take
// on the widget's screen, and kept plain should it look like markup.
QString TipText(const QString& text, const QWidget* widget);

// How wide a tooltip's text may be on the screen `widget` is on (the primary one before it is
// placed): well within the screen's free area, and no wider than a comfortable line.
int TipTextWidth(const QWidget* widget);

}  // namespace velmora
