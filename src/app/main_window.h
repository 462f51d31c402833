// The main window. Later commands fill it; for now it shows the title and owns the session.
#pragma once

#include <QMainWindow>
#include <string_view>

#include "data/session.h"
#include "data/session_ops.h"

namespace velmora {

inline constexpr const char* kAppTitle = "Velmora 8";

class MainWindow : public QMainWindow, public WindowControls {
    Q_OBJECT
  public:
    explicit MainWindow(Session& session, QWidget* parent = nullptr);

    void SetControlVisible(std::string_view name, bool visible) override;
    void SetControlEnabled(std::string_view name, bool enabled) override;
    void ClearEquation() override;

  private:
    QObject* control(std::string_view name) const;
    Session& session_;
};

}  // namespace velmora
