// "View Data": every cell of the worksheet being imported, coloured by the current choices of the
// Input Data dialog. The grid is a model over the sheet, so large sheets cost only what is drawn.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QDialog>
#include <cstdint>
#include <vector>

#include "data/session.h"
#include "data/workbook.h"

class QTableView;

namespace velmora {

// The Input Data dialog's choices, by list position.
struct PreviewChoices {
    std::vector<uint8_t> xChecked;
    int32_t yIndex = -1;       // -1: no Y chosen
    int32_t weightIndex = -1;  // -1: no weights
};

// How one cell is drawn; an invalid colour leaves the view's own.
struct PreviewStyle {
    QColor foreground;
    QColor background;
    bool bold = false;
    bool italic = false;

    bool operator==(const PreviewStyle& o) const {
        return foreground == o.foreground && background == o.background && bold == o.bold &&
               italic == o.italic;
    }
};

// Grid column 0 holds "id" and the row numbers, grid column c + 1 sheet column c; grid row r is
// sheet row r (row 0 the column names). Only Qt's own headers are hidden: row 0 is data.
class SheetPreviewModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    SheetPreviewModel(const ImportState& import, const Worksheet& sheet, PreviewChoices choices,
                      char decimalSep, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The text as shown: an empty data cell reads "?".
    QString CellText(int col, int row) const;
    // Unusable column, predictor, Y, weights (negative ones on red), then any data cell that is
    // not a number on red; each rule replaces what an earlier one set.
    PreviewStyle styleFor(int col, int row) const;

  private:
    std::string rawText(int col, int row) const;
    bool numberOf(int col, int row, double& value) const;

    const ImportState& import_;
    const Worksheet& sheet_;
    char decimalSep_;
    // Per sheet column: what the dialog's lists chose it for.
    std::vector<uint8_t> isX_, isY_, isW_;
};

class SheetPreview : public QDialog {
    Q_OBJECT
  public:
    SheetPreview(const Session& session, const Worksheet& sheet, PreviewChoices choices,
                 QWidget* parent = nullptr);

    SheetPreviewModel* Model() const { return model_; }

  private:
    SheetPreviewModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
};

}  // namespace velmora
