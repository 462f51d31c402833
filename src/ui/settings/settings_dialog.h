// The "Settings" dialog: multicollinearity detection and the VIF limit, the significance level,
// the minimum coefficient magnitude, the model log, the power-only Random search, the worker
// thread count and the Advanced search's first-phase time and second-phase algorithm.
//
// Created once at start-up and kept for the whole run. Every showing loads the controls from the
// session's settings; only OK writes them back, so Cancel (or Esc) changes nothing at all.
#pragma once

#include <QDialog>

#include "data/session.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QShowEvent;
class QSpinBox;

namespace velmora {

class RadioGroup;

class SettingsDialog : public QDialog {
    Q_OBJECT
  public:
    // The thread-count field goes up to twice `processorCount` (at least 1).
    SettingsDialog(Session& session, int processorCount, QWidget* parent = nullptr);

    // The lowest VIF limit the field offers: every VIF is at least 1 and a model passes only
    // below the limit, so a limit of 1 or less would turn away every model of two terms or more.
    static constexpr double kMinVIFLimit = 2;
    static constexpr double kMaxVIFLimit = 10000;

    // The handlers, public so that the dialog's rules can be driven directly.
    void FormShow();        // loads the controls from the settings
    void VIFChange();       // detection switched: the limit box and field follow it
    void CheckBox1Click();  // the limit switched: the field follows it
    void BitBtn1Click();    // OK: stores the controls and closes with Accepted

  signals:
    void HelpRequested(const QString& page);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    Session& s_;
    QCheckBox* vif_;
    QCheckBox* checkBox1_;
    QDoubleSpinBox* floatSpinEdit1_;
    QDoubleSpinBox* floatSpinEdit2_;
    QComboBox* comboBox1_;
    QCheckBox* logs_;
    QCheckBox* checkBox2_;
    QSpinBox* spinEdit1_;
    QSpinBox* dd_;
    QSpinBox* hh_;
    QSpinBox* mm_;
    QSpinBox* ss_;
    RadioGroup* radioGroup1_;
};

}  // namespace velmora
