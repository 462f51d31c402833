/*
 * Packs one grid into a single QMimeData, owned by the caller, that carries both its plain-text
 * and HTML clipboard forms.
 */
#include "ui/common/grid_clipboard.h"

#include <QMimeData>

namespace velmora {

std::unique_ptr<QMimeData> GridMimeData(const CellGrid& grid) {
    auto mime = std::make_unique<QMimeData>();
    mime->setText(QString::fromStdString(ClipboardText(grid)));
    mime->setHtml(QString::fromStdString(ClipboardHtml(grid)));
    return mime;
}

}  // namespace velmora
