// The "Expand" dialog of Manual Expand: the user checks predictor variables, picks one base
// function for each and sees the new term as it grows. Created by its command and freed after.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "catalogue/base_funcs.h"
#include "data/session.h"
#include "search/manual_expand.h"

class QLabel;
class QListWidget;
class QPushButton;
class QShowEvent;

namespace velmora {

class ExpandDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ExpandDialog(Session& session, QWidget* parent = nullptr);

    // The new term after OK: the checked variables that have a function, in column order.
    std::vector<TermFactor> Factors() const;
    // The function code stored for data column `col`, kNoExpandFunc when none.
    int32_t ExpandFunc(int32_t col) const;

    // The handlers, public so that the dialog's rules can be driven directly.
    void Reset();            // the Reset button: every choice cleared
    void VariableClicked();  // a variable clicked or its check mark changed
    void FunctionClicked();  // a function clicked; also after every variable click

  signals:
    void HelpRequested(const QString& page);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The data column of the selected variable, 0 when none is selected.
    int32_t SelectedColumn() const;
    // The variables' check marks by data column (columns 0 and 1 unchecked).
    std::vector<uint8_t> CheckMarksByColumn() const;
    void OnCheckChanged(int row);

    Session& s_;
    QListWidget* listBox1_;
    QListWidget* listBox2_;
    QLabel* label1_;
    QPushButton* ok_;
    std::vector<int32_t> expandFunc_;  // by data column
    CodeRange range_;                  // of the variable whose functions are listed
};

}  // namespace velmora
