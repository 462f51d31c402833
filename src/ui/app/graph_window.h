// The enlarged graph window. Created once at start-up and kept for the whole run.
#pragma once

#include <QDialog>

#include "data/session.h"

namespace velmora {

class GraphWindow : public QDialog {
    Q_OBJECT
  public:
    explicit GraphWindow(Session& session, QWidget* parent = nullptr);

  private:
    Session& session_;
};

}  // namespace velmora
