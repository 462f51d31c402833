/*
 * Restores the horizontal scroll value around the base scrollTo, so a row comes into view without
 * the columns moving sideways.
 */
#include "ui/widgets/model_list_grid.h"

#include <QScrollBar>

namespace velmora {

ModelListGrid::ModelListGrid(int rows, int columns, QWidget* parent)
    : QTableWidget(rows, columns, parent) {
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void ModelListGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QScrollBar* bar = horizontalScrollBar();
    // Read before the base call, which may move it.
    const int x = bar->value();
    QTableWidget::scrollTo(index, hint);
    bar->setValue(x);
}

}  // namespace velmora
