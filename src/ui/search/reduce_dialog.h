// The manual reduce dialog: "a0" and the terms of the current model as check marks, with the
// equation that OK would produce above them. Created once at start-up and kept; its command
// refills the list before every use.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "data/session.h"

class QListWidget;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;

namespace velmora {

class ReduceDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ReduceDialog(Session& session, QWidget* parent = nullptr);

    // The list for the current model: "a0", then the report label of every term 2..P.
    void Fill();
    // The check marks after OK: item 0 "a0", item j term j + 1.
    std::vector<uint8_t> Checked() const;
    // 2 while the items are laid out in two columns, else 1.
    int ListColumns() const { return columns_; }

    // The handlers, public so that the dialog's rules can be driven directly.
    void SelectAll();    // every item checked
    void ClearAll();     // every item unchecked
    void ListClicked();  // the equation and the OK state after any change of the list

    // What a copy from the equation memo takes: the selection while the memo shows the equation
    // whole; otherwise the whole equation made from the model (names cut or isolated on screen
    // are copied as they are), or, past the copy limit, what the clipboard holds already, with
    // CopyRefused saying why.
    QMimeData* CopiedEquation() const;

  signals:
    void HelpRequested(const QString& page);
    void CopyRefused(const QString& message);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void SetColumns(int columns);

    Session& s_;
    QPlainTextEdit* memo1_;
    QListWidget* list_;
    QPushButton* ok_;
    std::vector<std::string> labels_;
    int columns_ = 1;
    bool shownWhole_ = true;  // the memo draws the equation as it stands
};

}  // namespace velmora
