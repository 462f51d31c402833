/*
 * Builds the read-only "View Data" window and the table model behind it, which reads the worksheet
 * cell by cell as the view asks. The model's constructor turns the Input Data dialog's list
 * positions into per-sheet-column flags through the import's column map. data() then asks styleFor
 * for each role: the column flags, and for data rows whether the cell reads as a number, decide
 * the colours and font. The model keeps references to the import state and the sheet, so both must
 * outlive it and the dialog that owns it.
 */
#include "ui/data/sheet_preview.h"

#include <QFont>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "ui/common/drawn_text.h"
#include "ui/common/override_cursor.h"

namespace velmora {

namespace {

const QColor kGrey(128, 128, 128);
const QColor kFuchsia(255, 0, 255);
const QColor kBlue(0, 0, 255);
const QColor kPurple(128, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);

}  // namespace

SheetPreviewModel::SheetPreviewModel(const ImportState& import, const Worksheet& sheet,
                                     PreviewChoices choices, char decimalSep, QObject* parent)
    : QAbstractTableModel(parent), import_(import), sheet_(sheet), decimalSep_(decimalSep) {
    // A negative column count leaves the flag vectors empty, so no column is ever marked.
    const size_t cols = static_cast<size_t>(std::max(import.ImportColCount, 0));
    isX_.assign(cols, 0);
    isY_.assign(cols, 0);
    isW_.assign(cols, 0);
    auto mark = [&](std::vector<uint8_t>& flags, int32_t position) {
        // A position counts only up to ImportMapTop and inside ImportColMap. It is then mapped to
        // a sheet column, which is dropped outside the import's column count. For example,
        // position 2 with ImportColMap[2] = 5 sets flags[5] when cols is at least 6.
        if (position < 0 || position > import.ImportMapTop) return;
        if (static_cast<size_t>(position) >= import.ImportColMap.size()) return;
        const int32_t c = import.ImportColMap[static_cast<size_t>(position)];
        if (c >= 0 && static_cast<size_t>(c) < cols) flags[static_cast<size_t>(c)] = 1;
    };
    // Each checked position marks a predictor. A yIndex or weightIndex of -1 fails the first test
    // in mark, so no Y or weight column is marked.
    for (size_t p = 0; p < choices.xChecked.size(); ++p)
        if (choices.xChecked[p]) mark(isX_, static_cast<int32_t>(p));
    mark(isY_, choices.yIndex);
    mark(isW_, choices.weightIndex);
}

int SheetPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(import_.ImportRowCount, 0);
}

int SheetPreviewModel::columnCount(const QModelIndex& parent) const {
    // The one extra column is the id column at grid column 0.
    return parent.isValid() ? 0 : std::max(import_.ImportColCount, 0) + 1;
}

std::string SheetPreviewModel::rawText(int col, int row) const {
    // The id column's header row reads "id" and its data rows their own row numbers; every other
    // grid column reads sheet column col - 1.
    if (col == 0) return row == 0 ? std::string("id") : std::to_string(row);
    return sheet_.CellText(row, col - 1);
}

// A number cell is a number whatever separator its text was made with; any other text is read
// with the user's decimal separator.
bool SheetPreviewModel::numberOf(int col, int row, double& value) const {
    if (col >= 1) {
        if (sheet_.TypeAt(row, col - 1) == CellType::Number) {
            value = sheet_.NumericValue(row, col - 1);
            return true;
        }
    }
    return ParseNumber(rawText(col, row), decimalSep_, value);
}

QString SheetPreviewModel::CellText(int col, int row) const {
    const std::string text = rawText(col, row);
    // Only data rows show "?" for empty text; an empty name in row 0 still goes through DrawnName.
    if (row >= 1 && text.empty()) return QStringLiteral("?");
    return DrawnName(text);
}

PreviewStyle SheetPreviewModel::styleFor(int col, int row) const {
    PreviewStyle s;
    // The id column and any grid column beyond the flag vectors keep the default style, apart from
    // the last rule below.
    if (col >= 1 && col - 1 < static_cast<int>(isX_.size())) {
        const size_t c = static_cast<size_t>(col - 1);
        // A column without an ImportColNumeric entry is styled as not numeric.
        if (c >= import_.ImportColNumeric.size() || !import_.ImportColNumeric[c]) {
            s.foreground = kGrey;
            s.bold = false;
            s.italic = true;
        }
        if (isX_[c]) {
            s.foreground = kFuchsia;
            s.bold = true;
            s.italic = false;
        }
        if (isY_[c]) {
            s.foreground = kBlue;
            s.bold = true;
            s.italic = false;
        }
        if (isW_[c]) {
            s.foreground = kPurple;
            s.bold = true;
            s.italic = false;
            double w = 0;
            // In a weight column a negative number such as -0.5 puts white text on red. Text that
            // is not a number at all is left to the rule below.
            if (numberOf(col, row, w) && w < 0) {
                s.background = kRed;
                s.foreground = kWhite;
            }
        }
    }
    double v = 0;
    // Row 0 holds the column names and is exempt. Any data cell that does not read as a number
    // ends up red and bold italic, whatever the column flags set.
    if (row >= 1 && !numberOf(col, row, v)) {
        s.background = kRed;
        s.foreground = kWhite;
        s.bold = true;
        s.italic = true;
    }
    return s;
}

QVariant SheetPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int col = index.column(), row = index.row();
    switch (role) {
        case Qt::DisplayRole:
            return CellText(col, row);
        case Qt::ForegroundRole: {
            // Each role computes the whole style again. A colour left invalid returns an empty
            // QVariant, so the view's palette applies.
            const PreviewStyle s = styleFor(col, row);
            return s.foreground.isValid() ? QVariant(s.foreground) : QVariant();
        }
        case Qt::BackgroundRole: {
            const PreviewStyle s = styleFor(col, row);
            return s.background.isValid() ? QVariant(s.background) : QVariant();
        }
        case Qt::FontRole: {
            const PreviewStyle s = styleFor(col, row);
            // Returning no font keeps the view's own font rather than a plain default one.
            if (!s.bold && !s.italic) return {};
            QFont font;
            font.setBold(s.bold);
            font.setItalic(s.italic);
            return font;
        }
        default:
            return {};
    }
}

SheetPreview::SheetPreview(const Session& session, const Worksheet& sheet, PreviewChoices choices,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
    OverrideCursor busy;
    busy.Set(Qt::WaitCursor);

    setObjectName("OpenFrmData");
    setWindowTitle("View Data");
    resize(900, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    auto* panelLayout = new QHBoxLayout(panel1);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    auto* close = new QToolButton(panel1);
    close->setObjectName("SpeedButton3");
    close->setText("Close");
    close->setToolTip("Close");
    close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    close->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    close->setAutoRaise(true);
    panelLayout->addWidget(close);
    panelLayout->addStretch(1);
    layout->addWidget(panel1);
    connect(close, &QToolButton::clicked, this, &QDialog::accept);

    // The model is parented to the dialog and is deleted with it.
    model_ = new SheetPreviewModel(session.Import, sheet, std::move(choices),
                                   session.App.DecimalSep, this);
    grid_ = new QTableView(this);
    grid_->setObjectName("StringGrid1");
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    // The horizontal header still sets the column width while it is hidden.
    grid_->horizontalHeader()->setDefaultSectionSize(100);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setModel(model_);
    // Stretch factor 1 gives the grid all extra height, so the button panel keeps its size.
    layout->addWidget(grid_, 1);
}

}  // namespace velmora
