// The settings dialog. Created once at start-up and kept, so controls not reloaded keep their
// state.
#pragma once

#include <QDialog>

#include "data/session.h"

namespace velmora {

class SettingsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SettingsDialog(Session& session, QWidget* parent = nullptr);

  private:
    Session& session_;
};

}  // namespace velmora
