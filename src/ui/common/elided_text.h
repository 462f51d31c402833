// A name and the words after it ("y" and " (predicted)") drawn in the room a title, a header or a
// list entry has: the name gives up characters and ends in "…", the words stay whole, so a long
// name cannot hide which series or column a text is about. Where a text is cut, its whole drawn
// text is its tooltip.
#pragma once

#include <QByteArray>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QString>
#include <QStyledItemDelegate>
#include <string_view>

namespace velmora {

// `name`, cut as DrawnName cuts it or shorter, followed by `words`: the longest such text that
// is at most `width` pixels wide in `metrics`. Where not one character of the name fits, "…"
// and the words, themselves cut at their end when they do not fit either.
QString FittedName(std::string_view name, const QString& words, const QFontMetricsF& metrics,
                   qreal width);

// Where a model keeps the two parts of a header or an entry: the name (as NameRoleValue gives it)
// and the words after it (none when absent). DisplayRole holds the whole drawn text,
// DrawnName(name) + words; without a name part the display text is cut at its end.
inline constexpr int kNameRole = Qt::UserRole + 0x7E2;
inline constexpr int kWordsRole = Qt::UserRole + 0x7E3;

// Enough of `name` to be cut as DrawnName cuts it, whatever its length.
QByteArray NameRoleValue(std::string_view name);

// A header whose sections cut the name of their text to the section's width and keep the words
// after it (sections without a name part are cut at the end, with "…"); a cut section shows its
// whole drawn text as a tooltip.
class NameHeaderView : public QHeaderView {
    Q_OBJECT
  public:
    explicit NameHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);
    // The text section `logicalIndex` shows at its present size.
    QString ShownText(int logicalIndex) const;

  protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    bool viewportEvent(QEvent* event) override;

  private:
    QString FittedText(int logicalIndex, const QString& whole) const;
};

// A delegate for lists of names: an entry wider than the view is cut with "…" at the view's
// edge instead of being scrolled to, and shows its whole text as a tooltip.
class CutEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The text the entry at `index` of `view` shows where it is drawn now.
    QString ShownText(const QAbstractItemView* view, const QModelIndex& index) const;

  private:
    void Fit(QStyleOptionViewItem* option, const QModelIndex& index) const;
};

}  // namespace velmora
