/*
 * Names the settings dialog and sets its caption; the session is held by reference.
 */
#include "ui/app/settings_dialog.h"

namespace velmora {

SettingsDialog::SettingsDialog(Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName("FrmSettings");
    setWindowTitle("Settings");
}

}  // namespace velmora
