// The Input Data dialog: Y, predictors, weights and the options of one import.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/import.h"
#include "data/session.h"
#include "data/workbook.h"
#include "ui/data/sheet_preview.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScreen;
class QScrollArea;

namespace velmora {

class Dialogs;
class RadioGroup;

class InputDataDialog : public QDialog {
    Q_OBJECT
  public:
    // Lists the usable columns of session.Import and presets the options from the search
    // settings. `sheet` is the worksheet being imported (for the preview). The dialog calls
    // enableMainMenus(false) when it appears and enableMainMenus(true) when it closes, and
    // openHelpPage("opening.html") for Help.
    InputDataDialog(Session& session, Dialogs& dialogs, const Worksheet& sheet,
                    std::function<void(bool)> enableMainMenus = {},
                    std::function<void(QString)> openHelpPage = {}, QWidget* parent = nullptr);
    ~InputDataDialog() override;

    // A reload's previous choices, by list position: check marks and the Y item. Positions
    // beyond the lists and a Y position outside them are ignored. Call before Run.
    void SetChoices(const std::vector<uint8_t>& xChecked, int yIndex);
    void SetChoices(const ListChoices& choices) { SetChoices(choices.xChecked, choices.yIndex); }

    // Shows the dialog modally with this caption; the choices on OK, nothing otherwise.
    std::optional<InputDataResult> Run(const std::string& caption);

    // The controls as they stand (also after the dialog has closed).
    InputDataResult Result() const;
    PreviewChoices CurrentChoices() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    // The dialog's fixed size is what its contents ask for, unless that is more than `screen`
    // offers: then the lists and options scroll inside a dialog that fits.
    void FitToScreen(const QScreen* screen);
    void FillLists();
    void PresetOptions();

    // Selection status, OK and the combinations box, from the lists' state.
    void XListClick();
    // Y chosen: its X item unchecked, the log-linear box for its minimum.
    void YListClick();
    void DetectingChanged();
    void UpdateLogLinearCaption();
    void SelectAll();
    void ClearAll();
    void ViewData();
    void OpenMemo();
    void SaveMemo();
    void OkClicked();

    int32_t RowCount() const;  // N, the data rows
    float TestShare() const;   // f: the test-size field / 100 while a test set is asked for
    int32_t TrainingRows(float f) const;
    int CheckedCount() const;
    int SelectedRow(const QListWidget* list) const;  // -1 when nothing is selected
    void SetStatus(const QString& name);
    QStringList MemoLines() const;
    void SetMemoLines(const QStringList& lines);

    Session& session_;
    Dialogs& dialogs_;
    const Worksheet& sheet_;
    std::function<void(bool)> enableMainMenus_;
    std::function<void(QString)> openHelpPage_;
    bool menusDisabled_ = false;

    QLabel* labelY_ = nullptr;
    QListWidget* yList_ = nullptr;  // CheckListBox2
    QLabel* labelX_ = nullptr;
    QListWidget* xList_ = nullptr;  // CheckListBox1
    QPushButton* selectAll_ = nullptr;
    QPushButton* clearAll_ = nullptr;
    QLabel* labelW_ = nullptr;
    QListWidget* wList_ = nullptr;  // CheckListBox3
    QPushButton* clearSelection_ = nullptr;
    QGroupBox* general_ = nullptr;
    QCheckBox* combinations_ = nullptr;  // CheckBox1
    QLabel* label6_ = nullptr;
    QCheckBox* logLinear_ = nullptr;  // CheckBox4
    QLabel* label7_ = nullptr;
    QDoubleSpinBox* alpha_ = nullptr;  // FloatSpinEdit1
    QCheckBox* vif_ = nullptr;
    RadioGroup* searchOptions_ = nullptr;  // RadioGroup1
    QGroupBox* userFunctions_ = nullptr;   // GroupBox2
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* memoOpen_ = nullptr;   // BitBtn5
    QPushButton* memoSave_ = nullptr;   // BitBtn6
    QGroupBox* overfitting_ = nullptr;  // GroupBox1
    QCheckBox* detecting_ = nullptr;
    QLabel* label3_ = nullptr;
    QDoubleSpinBox* testEdit_ = nullptr;
    QCheckBox* random_ = nullptr;  // CheckBox2
    QPushButton* ok_ = nullptr;    // BitBtn1
    QPushButton* cancel_ = nullptr;
    QPushButton* viewData_ = nullptr;
    QPushButton* help_ = nullptr;
    QLabel* status_ = nullptr;  // Label1
    QScrollArea* contentArea_ = nullptr;
    QWidget* content_ = nullptr;  // the lists and the options
};

}  // namespace velmora
