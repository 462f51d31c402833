/*
 * Names the manual reduce dialog and sets its caption; the session is held by reference.
 */
#include "ui/app/reduce_dialog.h"

namespace velmora {

ReduceDialog::ReduceDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName("ReduceFrm");
    setWindowTitle("Manually Reduce");
}

}  // namespace velmora
