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
    changed = text.size() > maxChars || SetsDirection(text);
    if (!changed) return fromUtf8(text);
    std::string piece = QuotedText(text, maxChars);
    if (SetsDirection(piece)) piece = IsolatedText(piece, true);
    changed = piece != text;
    return QString::fromStdString(piece);
}

}  // namespace

QString DrawnText(std::string_view text, size_t maxChars) {
    bool changed = false;
    return drawnText(text, maxChars, changed);
}

QString DrawnName(std::string_view name) {
    if (DrawnAsItStands(name, kDrawnNameChars)) return fromUtf8(name);
    return QString::fromStdString(DrawnNameText(name, kDrawnNameChars));
}

QString WithoutIsolates(QString drawn) {
    drawn.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return drawn;
}

QString LeftToRightLine(const QString& drawn) {
    if (drawn.isEmpty() || drawn.front() == QChar(0x200E)) return drawn;
    return SetsDirection(drawn.toStdString()) ? QChar(0x200E) + drawn : drawn;
}

void SetDrawnItemText(QTableWidgetItem* item, const std::string& whole, std::string_view drawn) {
    bool changed = false;
    const QString shown = drawnText(drawn, kDrawnTextChars, changed);
    if (item->text() != shown) item->setText(shown);
    // Only a cut or isolated text keeps its whole: the grids hold thousands of short cells.
    const bool cut = std::string_view(whole) != drawn || changed;
    if (cut) {
        const QString full = QString::fromStdString(whole);
        if (item->data(kWholeTextRole).toString() != full) item->setData(kWholeTextRole, full);
    } else if (item->data(kWholeTextRole).isValid()) {
        item->setData(kWholeTextRole, QVariant());
    }
}

namespace {

constexpr const char* kWholeTextProperty = "wholeText";

}  // namespace

void SetDrawnLabelText(QLabel* label, const QString& drawn, const QString& whole) {
    const QString shown =
        drawn.size() > qsizetype(kDrawnTextChars)
            ? QString::fromStdString(QuotedText(drawn.toStdString(), kDrawnTextChars))
            : drawn;
    if (label->text() != shown) label->setText(shown);
    label->setProperty(kWholeTextProperty, whole == shown ? QVariant() : QVariant(whole));
}

QString LabelWholeText(const QLabel* label) {
    const QVariant whole = label->property(kWholeTextProperty);
    return whole.isValid() ? whole.toString() : label->text();
}

bool NamesDrawnWhole(const DataSet& d) {
    // Lengths first: they decide at once for a name of megabytes.
    if (d.YName.size() > kDrawnNameChars) return false;
    for (const std::string& name : d.ColumnNames)
        if (name.size() > kDrawnNameChars) return false;
    if (SetsDirection(d.YName)) return false;
    for (const std::string& name : d.ColumnNames)
        if (SetsDirection(name)) return false;
    return true;
}

QString WholeText(const QTableWidgetItem* item) {
    if (!item) return {};
    const QVariant whole = item->data(kWholeTextRole);
    return whole.isValid() ? whole.toString() : item->text();
}

}  // namespace velmora
