// The copy and export commands of the result area: the model list's Copy menu (all listed
// models, or the selected equation in display, Python, C/C++ or Pascal notation) and its Export
// button, the Copy and Save buttons of the statistics report and of the correlation matrix, and
// the equation label, which copies the shown equation when clicked.
#pragma once

#include <QObject>

#include "app/grid_export.h"
#include "export/equation_export.h"

class QLabel;
class QMenu;
class QTableWidget;

namespace velmora {

class MainWindow;

class ExportCommands : public QObject {
    Q_OBJECT
  public:
    // Builds PopupMenu2 and connects SpeedButton1..4, 10, 11, the menu items and Memo2 of
    // `window`, each command running through the window's RunCommand.
    explicit ExportCommands(MainWindow& window);

    QMenu* PopupMenu2() const { return popupMenu2_; }

    // SpeedButton3: C/C++ and Pascal are offered except for the user's formulas; the menu opens
    // at the mouse pointer.
    void SpeedButton3Click();
    // MenuItem7: every cell of the model list (titles, id and description included).
    void CopyAllFunctions();
    // MenuItem12, 8, 9, 10: the selected row's equation. When the current model is not that
    // row's model (a sort can move another model into the selected row), the row's model is
    // loaded and shown first, so terms and coefficients come from one model.
    void CopySelectedFunction(EquationNotation notation);
    // SpeedButton4, SpeedButton2, SpeedButton11: save the model list, the report, the matrix. The
    // file is measured with the delimiter the chosen file takes, and refused past the copy limit.
    void SaveModelList();
    void SaveGrid(const char* gridName);
    // SpeedButton1, SpeedButton10.
    void CopyGrid(const char* gridName);
    // A click on the equation strip: the whole equation it shows to the clipboard, measured
    // first (CopyTooLargeError past the copy limit, the clipboard left alone).
    void CopyEquation();

    // The equation panel's height for the label's text and width: the wrapped text + 10, at most
    // twice the toolbar's height. Layout events call it as well, but a strip that is hidden when
    // its text changes gets none, so every refresh calls it.
    void FitEquationPanel();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetLabelBackground(const QColor& colour);

    MainWindow& w_;
    QMenu* popupMenu2_ = nullptr;
    QLabel* memo2_ = nullptr;
    GridSaveDialog saveDialog1_;
    bool memo2Pressed_ = false;
    bool fitting_ = false;
};

}  // namespace velmora
