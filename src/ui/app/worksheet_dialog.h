// Asks which worksheet of a workbook to import. Created once at start-up and kept.
#pragma once

#include <QDialog>

#include "data/session.h"

namespace velmora {

class WorksheetDialog : public QDialog {
    Q_OBJECT
  public:
    explicit WorksheetDialog(Session& session, QWidget* parent = nullptr);

  private:
    Session& session_;
};

}  // namespace velmora
