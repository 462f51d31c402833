/*
 * Turns UTF-8 text from the data into the QString a widget draws: bounded in length, and isolated
 * when SetsDirection finds it sets a direction. Grid items and labels can also record a small
 * source value, from which a copy rebuilds the whole text. drawnText is the shared path, and it
 * reports whether the drawn form differs from the text; SetDrawnItemText uses that report to
 * decide whether the item keeps its source. NamesDrawnWhole lets callers skip that work when every
 * name of a data set is short and left to right.
 */
#include "ui/common/drawn_text.h"

#include <QLabel>
#include <QTableWidgetItem>

#include "data/drawn_name.h"

namespace velmora {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// DrawnText, and whether what it draws differs from `text` (cut or isolated).
QString drawnText(std::string_view text, size_t maxChars, bool& changed) {
    // A first, cheap test: a text of no more bytes than maxChars cannot have more characters than
    // that, so without a direction-setting character it is returned as it stands, never passing
    // through QuotedText.
    changed = text.size() > maxChars || SetsDirection(text);
    if (!changed) return fromUtf8(text);
    std::string piece = QuotedText(text, maxChars);
    // The cut piece is tested again, since the cut may drop every direction-setting character, and
    // then it needs no isolating.
    if (SetsDirection(piece)) piece = IsolatedText(piece, true);
    // Set again against the original: a text of 60 two-byte characters with maxChars 100 has 120
    // bytes, yet QuotedText returns it whole, so it counts as unchanged.
    changed = piece != text;
    return QString::fromStdString(piece);
}

}  // namespace

QString DrawnText(std::string_view text, size_t maxChars) {
    bool changed = false;
    return drawnText(text, maxChars, changed);
}

QString DrawnName(std::string_view name) {
    // A name that is short and left to right is converted directly, with no std::string built.
    if (DrawnAsItStands(name, kDrawnNameChars)) return fromUtf8(name);
    return QString::fromStdString(DrawnNameText(name, kDrawnNameChars));
}

QString WithoutIsolates(QString drawn) {
    // U+2066 to U+2069 are the four Unicode isolate marks (LRI, RLI, FSI, PDI).
    drawn.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return drawn;
}

QString LeftToRightLine(const QString& drawn) {
    // An empty text, or one already led by the mark, comes back unchanged, so a second call adds
    // no second mark.
    if (drawn.isEmpty() || drawn.front() == QChar(0x200E)) return drawn;
    return SetsDirection(drawn.toStdString()) ? QChar(0x200E) + drawn : drawn;
}

void SetDrawnItemText(QTableWidgetItem* item, std::string_view drawn, const QVariant& source,
                      bool namesWhole) {
    bool changed = false;
    const QString shown = drawnText(drawn, kDrawnTextChars, changed);
    // Comparing first means a refresh of an unchanged item sends no change to its table.
    if (item->text() != shown) item->setText(shown);
    // Only an item that may not show its whole text records where that comes from.
    const QVariant kept = source.isValid() && (changed || !namesWhole) ? source : QVariant();
    // An item whose text is drawn whole stores an invalid QVariant, which clears a source left
    // from an earlier cut text.
    if (item->data(kWholeSourceRole) != kept) item->setData(kWholeSourceRole, kept);
}

QVariant DrawnSource(const QTableWidgetItem* item) {
    return item ? item->data(kWholeSourceRole) : QVariant();
}

namespace {

constexpr const char* kWholeSourceProperty = "wholeSource";

}  // namespace

void SetDrawnLabelText(QLabel* label, const QString& drawn, const QVariant& source) {
    // The length here is counted in UTF-16 units of the QString, and only cutting happens; unlike
    // DrawnText, no isolating is added.
    const QString shown =
        drawn.size() > qsizetype(kDrawnTextChars)
            ? QString::fromStdString(QuotedText(drawn.toStdString(), kDrawnTextChars))
            : drawn;
    if (label->text() != shown) label->setText(shown);
    // Set on every call, an invalid value included, so a label reused for a whole text gives back
    // no stale source.
    label->setProperty(kWholeSourceProperty, source);
}

QVariant LabelSource(const QLabel* label) { return label->property(kWholeSourceProperty); }

bool NamesDrawnWhole(const DataSet& d) {
    // Lengths first: they decide at once for a name of megabytes.
    if (d.YName.size() > kDrawnNameChars) return false;
    for (const std::string& name : d.ColumnNames)
        if (name.size() > kDrawnNameChars) return false;
    // The direction scans run only after every length has passed, so each one reads at most
    // kDrawnNameChars bytes per name.
    if (SetsDirection(d.YName)) return false;
    for (const std::string& name : d.ColumnNames)
        if (SetsDirection(name)) return false;
    return true;
}

}  // namespace velmora
