// The graph window ("Graph"): the main window's graph, larger. Created once at start-up and kept
// for the whole run. It draws the main window's GraphModel, so it never holds points of its own;
// its list, legend box and Save button drive the main window's.
#pragma once

#include <QDialog>
#include <functional>

#include "data/session.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;

namespace velmora {

class Dialogs;
class GraphChart;
class GraphModel;

// What the window uses of the main window.
struct GraphWindowHost {
    GraphModel* model = nullptr;
    QComboBox* mainList = nullptr;        // the main window's graph-type list
    QCheckBox* mainLegend = nullptr;      // its "Show legend"
    QAbstractButton* mainSave = nullptr;  // its "Save"
    std::function<void()> fillGraph;      // redraws the main window's graph; never throws
    std::function<void()> restoreCursor;  // the end of a busy spell
};

class GraphWindow : public QDialog {
    Q_OBJECT
  public:
    GraphWindow(Session& session, Dialogs& dialogs, QWidget* parent = nullptr);

    // Connects the window to the main window; before this the window shows nothing.
    void Attach(const GraphWindowHost& host);
    GraphChart* Chart() const { return chart_; }

    // The main window's list items and choice, legend state and graph.
    void FormShow();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void RadioGroup11Change(int index);
    void CheckBox2Change(bool checked);
    void SpeedButton1Click();

    Session& session_;
    Dialogs& dialogs_;
    GraphWindowHost host_;
    QComboBox* list_ = nullptr;
    QCheckBox* legend_ = nullptr;
    GraphChart* chart_ = nullptr;
};

}  // namespace velmora
