// Text from a file as the window draws it. Laying out a line costs more than its length, so a
// column name of megabytes in a title, a list or a cell would hold the window for minutes; every
// place that draws a name, a term label or an equation draws a bounded piece of it ending in
// "…". Copies and exports make the whole text from the session: an item keeps only what it shows.
#pragma once

#include <QString>
#include <QVariant>
#include <Qt>
#include <string>
#include <string_view>

#include "data/message_text.h"
#include "data/session.h"

class QLabel;
class QTableWidgetItem;

namespace velmora {

// `text` cut to `maxChars` characters followed by "…" (QuotedText); whole when it is shorter.
// Texts made of names, whose names the core has cut and isolated already, take kDrawnTextChars.
// A text that holds a right-to-left character is isolated left to right, so that it reads in
// the program's order whichever letter comes first.
QString DrawnText(std::string_view text, size_t maxChars = kDrawnTextChars);
// One name, cut to kDrawnNameChars and, when it holds a right-to-left character, isolated in
// its own direction (DrawnNameText): whatever is drawn beside it keeps its place.
QString DrawnName(std::string_view name);

// `drawn` without the marks that isolate names on screen, for a copy of what is shown.
QString WithoutIsolates(QString drawn);

// `drawn` led by a left-to-right mark (U+200E) when it holds a right-to-left character. Rich text
// (the chart's axis titles) takes a line's direction from its first strong letter, inside
// isolates too, so "NAME (predicted)" with a Hebrew name would put the words on its left;
// the mark, drawn only, settles the line left to right and the isolated name keeps its own.
QString LeftToRightLine(const QString& drawn);

// What a grid item or a label shows when it draws a piece of a text built of names: a small
// value its grid or command understands (a model's id, a term's number), never the whole text,
// which is made from the session when it is copied or saved.
inline constexpr int kWholeSourceRole = Qt::UserRole + 0x7E1;

// Gives `item` the text `drawn` (cut to kDrawnTextChars) and, when `source` is set and the item
// may not show the whole (`namesWhole` false: some name is drawn cut or isolated; or the text
// itself is cut), records `source`. Changes nothing when the item holds these already.
void SetDrawnItemText(QTableWidgetItem* item, std::string_view drawn,
                      const QVariant& source = QVariant(), bool namesWhole = true);

// The source an item recorded; invalid when the item's text is its whole text.
QVariant DrawnSource(const QTableWidgetItem* item);

// A label that draws `drawn` (cut to kDrawnTextChars) and records `source` for copying, as the
// equation strip does; LabelSource gives it back (invalid when none was recorded).
void SetDrawnLabelText(QLabel* label, const QString& drawn, const QVariant& source = QVariant());
QVariant LabelSource(const QLabel* label);

// True when every name of the data set is drawn as it stands (short, left to right), so that the
// texts built of them are drawn whole and need not be built twice.
bool NamesDrawnWhole(const DataSet& d);

}  // namespace velmora
