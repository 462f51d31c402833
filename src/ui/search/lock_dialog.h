// The "Lock" dialog: the terms of the current model as check marks, checked = locked. Created by
// its command and freed after; the command reads the marks after OK.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "data/session.h"

class QListWidget;
class QPushButton;
class QShowEvent;

namespace velmora {

class LockDialog : public QDialog {
    Q_OBJECT
  public:
    explicit LockDialog(Session& session, QWidget* parent = nullptr);

    // The check marks after OK: item j is term j + 2.
    std::vector<uint8_t> Checked() const;

    // The handlers, public so that the dialog's rules can be driven directly.
    void ClearAll();     // every item unchecked
    void ListClicked();  // the OK state after any change of the list

  signals:
    void HelpRequested(const QString& page);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    Session& s_;
    QListWidget* list_;
    QPushButton* ok_;
};

}  // namespace velmora
