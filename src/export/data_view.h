// The cell texts of the Data window's two grids: the observations beside the current model's
// fitted values ("Normal data view") and with one more column per term ("Full data view").
// Headers are built once; cells are formatted when asked for, so a grid of any length opens at
// once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/session.h"
#include "export/delimited_text.h"

namespace velmora {

enum class DataViewKind { Normal, Full };

class DataViewTable {
  public:
    // Reads the session's data set and current model; sets TextVarMin while it builds the term
    // headers. The session must outlive the table and keep its data while the table is shown.
    DataViewTable(Session& s, DataViewKind kind);

    size_t RowCount() const { return rows_; }  // the header row and one row per observation
    size_t ColumnCount() const { return columns_.size(); }
    std::string Header(size_t col) const { return columns_[col].header; }
    // A header as the name it starts with and the words after it (" (predicted)"; mostly none).
    std::string_view HeaderName(size_t col) const;
    std::string_view HeaderWords(size_t col) const;
    // Row 0 holds the headers; row i the observation i.
    std::string Cell(size_t row, size_t col) const;
    CellGrid Grid() const;

  private:
    enum class Kind { Id, Data, Term, Y, Predicted, Error, Set, Weight };
    struct Column {
        Kind kind;
        int32_t index;  // data column or term
        std::string header;
        size_t words = 0;  // the header's last bytes that follow the name
    };
    const Session& s_;
    size_t rows_ = 0;
    std::vector<Column> columns_;
};

}  // namespace velmora
