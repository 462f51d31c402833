#include "ui/app/worksheet_dialog.h"

namespace velmora {

WorksheetDialog::WorksheetDialog(Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName("FrmWorksheet");
    setWindowTitle("Select a Worksheet");
}

}  // namespace velmora
