#include "ui/common/tip_text.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace velmora {

namespace {

constexpr int kScreenMargin = 40;  // the tooltip's frame and room to both sides of it
constexpr int kLineChars = 100;    // a longer line is hard to read

bool BreaksAfter(QChar c) { return c == '/' || c == '\\' || c.isSpace(); }

QString WrappedLine(const QString& line, const QFontMetrics& metrics, int widest) {
    if (metrics.horizontalAdvance(line) <= widest) return line;
    // Characters are summed one by one, which is cheap but misses kerning; the line is measured
    // whole only when the sum comes near the limit, so a list of long entries stays quick.
    const int slack = 2 * metrics.maxWidth();
    QString out;
    QString current;
    int estimate = 0;
    qsizetype breakAt = -1;  // in `current`, after a separator
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    for (qsizetype end = characters.toNextBoundary(); end > start;
         end = characters.toNextBoundary()) {
        const QString character = line.mid(start, end - start);
        start = end;
        const int advance = metrics.horizontalAdvance(character);
        if (!current.isEmpty() && estimate + advance > widest - slack &&
            metrics.horizontalAdvance(current + character) > widest) {
            const qsizetype cut = breakAt > 0 ? breakAt : current.size();
            out += current.left(cut) + '\n';
            current.remove(0, cut);
            estimate = metrics.horizontalAdvance(current);
            breakAt = -1;
            for (qsizetype i = 0; i < current.size(); ++i)
                if (BreaksAfter(current[i])) breakAt = i + 1;
        }
        current += character;
        estimate += advance;
        if (BreaksAfter(character.back())) breakAt = current.size();
    }
    return out + current;
}

}  // namespace

QString WrappedTipText(const QString& text, const QFontMetrics& metrics, int widest) {
    widest = std::max(widest, 1);
    QStringList lines = text.split('\n');
    for (QString& line : lines) line = WrappedLine(line, metrics, widest);
    return lines.join('\n');
}

int TipTextWidth(const QWidget* widget) {
    const QScreen* screen =
        widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 800;
    const QFontMetrics metrics(QToolTip::font());
    return std::max(1,
                    std::min(screenWidth - kScreenMargin, kLineChars * metrics.averageCharWidth()));
}

QString TipText(const QString& text, const QWidget* widget) {
    const QString wrapped =
        WrappedTipText(text, QFontMetrics(QToolTip::font()), TipTextWidth(widget));
    // A path or name that happens to begin like a tag would be read as markup, its line breaks
    // lost with it.
    return Qt::mightBeRichText(wrapped) ? Qt::convertFromPlainText(wrapped, Qt::WhiteSpaceNormal)
                                        : wrapped;
}

}  // namespace velmora
