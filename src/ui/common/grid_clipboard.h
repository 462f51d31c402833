// The clipboard form of a grid for every Copy command: plain text and an HTML table at once.
#pragma once

#include <memory>

#include "export/delimited_text.h"

class QMimeData;

namespace velmora {

// Both forms of the whole grid (text/plain with TABs and line feeds, text/html as a table).
std::unique_ptr<QMimeData> GridMimeData(const CellGrid& grid);

}  // namespace velmora
