// The Data window ("Data"): the observations beside the current model's fitted values on
// "Normal data view", with one more column per term on "Full data view"; Copy puts the grid of
// the page shown on the clipboard, Save writes it as CSV or tab-delimited text.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <memory>

#include "data/session.h"
#include "export/data_view.h"

class QTabWidget;
class QTableView;

namespace velmora {

class Dialogs;

// A grid of the Data window as a table model: the header row is the horizontal header and each
// cell is formatted when the view asks for it, so any number of rows opens at once.
class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    DataGridModel(Session& s, DataViewKind kind, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    const DataViewTable& Table() const { return table_; }

  private:
    DataViewTable table_;
};

class DataWindow : public QDialog {
    Q_OBJECT
  public:
    DataWindow(Session& s, Dialogs& dialogs, QWidget* parent = nullptr);

    DataGridModel* Grid(int page) const;  // 0 normal, 1 full
    void SpeedButton1Click();             // Copy
    void SpeedButton2Click();             // Save

  private:
    const DataGridModel& ActiveGrid() const;

    Session& s_;
    Dialogs& dialogs_;
    QTabWidget* pages_ = nullptr;
    DataGridModel* normal_ = nullptr;
    DataGridModel* full_ = nullptr;
};

}  // namespace velmora
