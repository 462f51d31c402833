#include "ui/common/drawn_text.h"

#include <QLabel>
#include <QTableWidgetItem>

namespace velmora {

QString DrawnText(std::string_view text, size_t maxChars) {
    if (text.size() <= maxChars) return QString::fromUtf8(text.data(), qsizetype(text.size()));
    return QString::fromStdString(QuotedText(text, maxChars));
}

void SetDrawnItemText(QTableWidgetItem* item, const std::string& whole, std::string_view drawn) {
    const QString shown = DrawnText(drawn);
    if (item->text() != shown) item->setText(shown);
    // Only a cut text keeps its whole: the grids hold thousands of short cells.
    const bool cut = std::string_view(whole) != drawn || drawn.size() > kDrawnTextChars;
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
    if (d.YName.size() > kDrawnNameChars) return false;
    for (const std::string& name : d.ColumnNames)
        if (name.size() > kDrawnNameChars) return false;
    return true;
}

QString WholeText(const QTableWidgetItem* item) {
    if (!item) return {};
    const QVariant whole = item->data(kWholeTextRole);
    return whole.isValid() ? whole.toString() : item->text();
}

}  // namespace velmora
