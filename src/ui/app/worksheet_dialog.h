// Asks which worksheet of a workbook to import. Created once at start-up and kept.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/session.h"

class QListWidget;
class QPushButton;

namespace velmora {

class WorksheetDialog : public QDialog {
    Q_OBJECT
  public:
    explicit WorksheetDialog(Session& session, QWidget* parent = nullptr);

    // Lists the names in workbook order with `active` selected and asks modally: the chosen
    // position after OK, nothing after Cancel, Esc or closing the window.
    std::optional<int32_t> Choose(const std::vector<std::string>& names, int32_t active);

    // The import shows this dialog under its busy pointer; this puts the normal one back when
    // the dialog appears.
    void SetCursorRestorer(std::function<void()> restore) { restoreCursor_ = std::move(restore); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void UpdateOk();

    Session& session_;
    QListWidget* listBox1_ = nullptr;
    QPushButton* bitBtn1_ = nullptr;
    QPushButton* bitBtn2_ = nullptr;
    std::function<void()> restoreCursor_;
};

}  // namespace velmora
