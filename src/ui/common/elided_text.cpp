/*
 * Fits a name and the words after it into a pixel width by a binary search over how many
 * characters of the name are kept. Both Qt views here use that fitting. NameHeaderView and
 * CutEntryDelegate read the name from kNameRole and the words from kWordsRole, measure the room
 * left after the style's margins, and replace the drawn text with FittedName's result; without a
 * name role the display text is elided at its end. Each compares what it shows with the
 * DisplayRole text, and only where the two differ does it show the whole text, wrapped by TipText,
 * as a tooltip.
 */
#include "ui/common/elided_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "data/drawn_name.h"
#include "ui/common/drawn_text.h"
#include "ui/common/tip_text.h"

namespace velmora {

namespace {

// Characters of `name`, counted no further than `most` + 1.
size_t CharsUpTo(std::string_view name, size_t most) {
    size_t chars = 0;
    for (const char c : name) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so only lead bytes count: "é", the
        // bytes 0xC3 0xA9, counts as one character.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        // Stopping at most + 1 tells a longer name apart without scanning a name of megabytes to
        // its end.
        if (++chars > most) break;
    }
    return chars;
}

std::string_view NameOf(const QVariant& value, QByteArray& holder) {
    // `holder` owns the bytes that the returned view points into, so the view must not outlive it.
    holder = value.toByteArray();
    return std::string_view(holder.constData(), size_t(holder.size()));
}

// `name` cut to `chars` characters as DrawnName cuts it: a right-to-left piece is isolated in its
// own direction, so its "…" stands at its end, on the left.
QString CutName(std::string_view name, size_t chars) {
    return QString::fromStdString(DrawnNameText(name, chars));
}

}  // namespace

QString FittedName(std::string_view name, const QString& words, const QFontMetricsF& metrics,
                   qreal width) {
    const QString whole = DrawnName(name) + words;
    // An empty name, or a whole text that fits, is returned at once, with no search.
    if (name.empty() || metrics.horizontalAdvance(whole) <= width) return whole;
    // The cut forms CutName(name, k) + words grow with k: the longest that fits.
    const size_t chars = CharsUpTo(name, kDrawnNameChars);
    // The search never goes above kDrawnNameChars, since DrawnName never draws more characters
    // than that.
    size_t lo = 1, hi = std::min(chars, kDrawnNameChars);
    if (metrics.horizontalAdvance(CutName(name, lo) + words) > width) {
        // Not one character of the name fits: the words give way only now, at their end, so a
        // cut name is never drawn beside cut words.
        const QString left = QString(QChar(0x2026)) + words;
        // elidedText returns an empty string when not even "…" fits; a lone "…" is returned then,
        // although it is wider than `width`.
        const QString cut = metrics.elidedText(left, Qt::ElideRight, width);
        return cut.isEmpty() ? QString(QChar(0x2026)) : cut;
    }
    // A name of one character whose one-character cut fits has nothing left to search.
    if (hi <= lo) return CutName(name, lo) + words;
    --hi;  // hi characters and more: the whole drawn text, which does not fit
    while (lo < hi) {
        // mid rounds up, so `lo = mid` always moves lo. With lo 1 and hi 4, mid is 3; if 3 fits,
        // lo becomes 3 and mid is 4; if 4 does not fit, hi becomes 3 and the loop ends with 3
        // characters.
        const size_t mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(CutName(name, mid) + words) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return CutName(name, lo) + words;
}

QByteArray NameRoleValue(std::string_view name) {
    // DrawnName cuts to kDrawnNameChars; one character more tells that it was cut.
    const std::string kept = QuotedText(name, kDrawnNameChars + 1);
    return QByteArray(kept.data(), qsizetype(kept.size()));
}

// ---------------------------------------------------------------------------------------------

NameHeaderView::NameHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {
    // Texts without a name part: cut at the end, with "…", rather than on both sides.
    setTextElideMode(Qt::ElideRight);
}

QString NameHeaderView::FittedText(int logicalIndex, const QString& whole) const {
    if (!model()) return whole;
    const QVariant name = model()->headerData(logicalIndex, orientation(), kNameRole);
    if (!name.isValid()) return whole;
    // Declared here so the bytes live until FittedName returns.
    QByteArray holder;
    const QString words = model()->headerData(logicalIndex, orientation(), kWordsRole).toString();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    // The section size less the header margin on both sides and 2 more pixels: a 120-pixel section
    // with a margin of 4 leaves 110.
    const qreal room = sectionSize(logicalIndex) - 2 * margin - 2;
    return FittedName(NameOf(name, holder), words, QFontMetricsF(font()), room);
}

QString NameHeaderView::ShownText(int logicalIndex) const {
    if (!model()) return {};
    return FittedText(logicalIndex,
                      model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString());
}

void NameHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The base class fills the rest of the option; only its text is replaced by the fitted form.
    option->text = FittedText(logicalIndex, option->text);
}

bool NameHeaderView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && model()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(help->pos());
        if (section >= 0) {
            const QString whole =
                model()->headerData(section, orientation(), Qt::DisplayRole).toString();
            // A section drawn whole hides any tip still showing from a cut one, and the event is
            // consumed either way; outside every section the base class handles it.
            if (ShownText(section) != whole)
                QToolTip::showText(help->globalPos(), TipText(whole, this), this);
            else
                QToolTip::hideText();
            return true;
        }
    }
    return QHeaderView::viewportEvent(event);
}

// ---------------------------------------------------------------------------------------------

QSize CutEntryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        size.setWidth(std::min(size.width(), view->viewport()->width()));
    return size;
}

void CutEntryDelegate::Fit(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // initStyleOption fills text and font from the model before the room is measured.
    initStyleOption(option, index);
    const QWidget* widget = option->widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // The room is the text rectangle less the focus frame margin plus one pixel on each side.
    const qreal room = text.width() - 2 * margin;
    const QVariant name = index.data(kNameRole);
    if (name.isValid()) {
        QByteArray holder;
        option->text = FittedName(NameOf(name, holder), index.data(kWordsRole).toString(),
                                  QFontMetricsF(option->font), room);
    } else {
        option->text = QFontMetricsF(option->font).elidedText(option->text, Qt::ElideRight, room);
    }
}

void CutEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // A copy, because the option passed in is const and Fit rewrites its text.
    QStyleOptionViewItem opt(option);
    Fit(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QString CutEntryDelegate::ShownText(const QAbstractItemView* view, const QModelIndex& index) const {
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.widget = view;
    // Built as the view paints it, with the view's font and the item's rectangle, so Fit measures
    // the same room as paint does.
    opt.rect = view->visualRect(index);
    Fit(&opt, index);
    return opt.text;
}

bool CutEntryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event && view && event->type() == QEvent::ToolTip && index.isValid()) {
        QStyleOptionViewItem opt(option);
        Fit(&opt, index);
        const QString whole = index.data(Qt::DisplayRole).toString();
        // An entry drawn whole is left to the base delegate's tooltip handling.
        if (opt.text != whole) {
            QToolTip::showText(event->globalPos(), TipText(whole, view), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace velmora
