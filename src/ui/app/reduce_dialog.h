// The manual reduce dialog. Created once at start-up and kept, so its list is refilled per use.
#pragma once

#include <QDialog>

#include "data/session.h"

namespace velmora {

class ReduceDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ReduceDialog(Session& session, QWidget* parent = nullptr);

  private:
    Session& session_;
};

}  // namespace velmora
