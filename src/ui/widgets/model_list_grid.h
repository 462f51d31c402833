// The model-list grid: a table whose current row follows the user's clicks and keys while the
// horizontal position stays where the user left it, so a click on the wide Model column does not
// scroll the id, RMSE and metric columns out of view. Scrolling is per pixel, so the middle of a
// Model text wider than the view can be reached.
#pragma once

#include <QTableWidget>

namespace velmora {

class ModelListGrid : public QTableWidget {
  public:
    ModelListGrid(int rows, int columns, QWidget* parent = nullptr);

    // Vertical scrolling only: the row comes into view, the columns stay as they are.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
};

}  // namespace velmora
