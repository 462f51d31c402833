// The three result grids of the main window: the statistics report (StringGrid1), the
// correlation matrix (StringGrid3) and the model list (StringGrid2) with the selection that turns
// a listed model into the current one.
//
// The grids hold plain texts; colours come from the pure style functions of export/report_text.h
// when a cell is drawn, and the tooltips of the cells that may be cut (their texts wrapped to
// the screen) when they are shown. Every grid row of the report and the correlation matrix is a
// data row (headers hidden); in the model list the Qt header carries the titles, so data row r of
// the list is table row r − 1.
#pragma once

#include <QObject>
#include <QStyledItemDelegate>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

#include "app/grid_export.h"
#include "data/session.h"
#include "data/session_ops.h"
#include "export/report_text.h"

class QLabel;
class QTableWidget;

namespace velmora {

class RadioGroup;
class ThreadPool;

// Draws each cell in the look `styleFor` gives it; the cell's text and data are left alone.
class CellStyleDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using StyleFor = std::function<CellStyle(const QModelIndex&)>;
    explicit CellStyleDelegate(StyleFor styleFor, QObject* parent = nullptr);
    void SetStyleFor(StyleFor styleFor) { styleFor_ = std::move(styleFor); }
    // Public so that tests can see the option a cell is drawn with.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    StyleFor styleFor_;
};

// The report of the current model: CoefCount + 14 rows of ten columns, widths fitted to the
// texts with column 0 at most 250 pixels, colours from ReportCellStyle. While the viewport is
// narrower than columns 0..4, column 0 narrows (not below 100 pixels) to keep "P > |t|" in view;
// its cells carry their texts as tooltips.
void FillReportGrid(QTableWidget* grid, Session& s);

// The correlation matrix of the current model, colours from CorrelationCellStyle; columns at
// most 250 pixels wide, a header cut by its column having its text as tooltip.
void FillCorrelationGrid(QTableWidget* grid, Session& s, ThreadPool* pool = nullptr);

// The model list in the order of ListRowOrder(sortKey, maxListed), the metric column titled for
// the test-set mode, the id, RMSE and metric columns fitted to the texts of every row and the
// model column to those about the view, the description column 0 wide and the key column hidden.
// Emits no selection signals and keeps the current row number where it still exists; the
// current model is not touched.
void FillModelListGrid(QTableWidget* grid, Session& s, int sortKey, int maxListed);

// The whole texts of the cells that draw pieces, made from the session when a grid is copied or
// saved: the report's label column (Y's header and the terms of the current model), the
// correlation headers, and the model list's equations and descriptions (by id). WholeCellsFor
// picks the one of a result grid by its name (none for any other grid).
WholeCells ReportWholeCells(Session& s);
WholeCells CorrelationWholeCells(Session& s);
WholeCells ModelListWholeCells(Session& s);
WholeCells WholeCellsFor(Session& s, const QTableWidget* grid);

// The whole equation of the strip `label`, made from what it recorded (SetDrawnLabelText): the
// current model (0) or a list entry (its id); the label's own text when it recorded nothing or
// the entry is gone. EquationWholeBytes counts it without making it.
QString EquationWholeText(Session& s, const QLabel* label);
size_t EquationWholeBytes(Session& s, const QLabel* label);

// What ShowStatistics needs of the window besides the two grids.
struct StatisticsView {
    QTableWidget* report = nullptr;       // StringGrid1
    QTableWidget* correlation = nullptr;  // StringGrid3
    WindowControls* controls = nullptr;   // enables the expand and search commands by name
    // FindBtn2 and FindBtn3 show their hints only while enabled.
    std::function<void(std::string_view button, bool shown)> showHint;
    std::function<void()> fillGraph;  // the chart of the current model
    std::function<void()> busyCursor;
    std::function<void()> restoreCursor;
    ThreadPool* pool = nullptr;  // for the sensitivities of a large model; idle when called
    // Called between the steps when set: a window kept busy handles its events there.
    std::function<void()> poll;
};

// The refresh after every change of the current model: sensitivities (CoefCount > 2), the report,
// AddBtn/AddI/AddBtn2/Add2I enabled exactly when the model may grow by one term, the Random and
// Advanced search commands disabled for a single one-factor term, the chart, and the correlation
// matrix last. Expects the model fitted with ANOVA, coefficient statistics and (when enabled)
// VIFs. The cursor is restored also when a step throws; the exception then propagates and the
// cells written so far stay.
void ShowStatistics(Session& s, const StatisticsView& view);

// The model-list grid with its sort and limit choices and the equation label: keeps the grid
// filled and loads the model of the selected row.
//
// Selection: a change of the current cell (mouse, keyboard or program) and a click on a row that
// is already current load that row's model. Methods called by commands throw what the load throws;
// selections made by the user go through Hooks::run.
class ModelListController : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        // Runs a user-started handler so that nothing it throws reaches the event loop
        // (MainWindow::RunCommand). Unset: the handler runs bare.
        std::function<void(const std::function<void()>&)> run;
        // The refresh of the loaded model (ShowStatistics with the window's grids and chart),
        // polling with `poll` between its steps when that is set.
        std::function<void(const std::function<void()>& poll)> showStatistics;
        std::function<void(bool)> setRemoveEnabled;  // RemoveBtn, RemoveI and the hint
        // The equation label has a new text: its strip is sized for it.
        std::function<void()> equationChanged;
        std::function<void()> busyCursor;
        std::function<void()> restoreCursor;
    };

    ModelListController(Session& s, ThreadPool& pool, QTableWidget* grid, RadioGroup* sortChoice,
                        RadioGroup* limitChoice, QLabel* equation, Hooks hooks,
                        QObject* parent = nullptr);

    // Refills the grid newest first with the current limit, names the metric item of the sort
    // choice and sets that choice back to "id" (which, when it changes, selects row 1). The
    // selection then stands on the loaded model's row when the grid shows it; nothing is loaded.
    void FillModelListGrid();
    // Loads the model of the selected row and shows it, the equation label taking the row's model
    // text. With `advancedSender` (the Advanced search's button or menu item) and
    // AdvancedModelId > 0 it loads that entry instead; an advanced sender never changes the
    // label. No selected row and no advanced id: nothing happens. `poll`, when set, is called
    // between the steps of the load and of the refresh (a busy window's events; see
    // LoadListedModel); the user's own clicks come without one.
    void StringGrid2Click(bool advancedSender = false, const std::function<void()>& poll = {});
    // Programmatic selection of data row `row` (1-based) and of a column; each loads the row's
    // model when it changes the current cell.
    void SelectRow(int row);
    void SelectColumn(int column);
    // Select row 1 and column 0, then StringGrid2Click with the command's own kind of sender
    // (and `poll`).
    void SelectFirstRowAndLoad(bool advancedSender = false, const std::function<void()>& poll = {});
    // The end of every search and manual expand or reduce: the fill, then SelectFirstRowAndLoad.
    void RefreshAndSelectFirst(bool advancedSender = false);
    // Sets the sort choice by program; a different item sorts the rows and selects row 1.
    void SetSortChoice(int item);
    // The open command's selection after its fill: the last (oldest shown) row.
    void SelectLastRow();

    // 1-based data row of the current cell, 0 when none; the id shown in it, 0 when none.
    int SelectedRow() const;
    int SelectedId() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onCurrentCellChanged(int row, int column);
    void onCellClicked(int row);
    void onSortChanged(int item);
    void onLimitChanged(int item);
    // Runs a handler started by a grid or choice signal: bare with `run` for the user's actions,
    // and for the program's own selections with its exception kept for the caller.
    void handle(const std::function<void()>& handler);
    // Moves the selection, without loading, to the row that shows List.ModelId; false when no
    // row shows it or no row is selected.
    bool SelectLoadedModelRow();
    // Row 1 selected and its model loaded, unless it is selected and loaded already.
    void LoadFirstRowUnlessShown();
    void programmatic(const std::function<void()>& change);

    Session& s_;
    ThreadPool& pool_;
    QTableWidget* grid_;
    QObject* viewport_ = nullptr;  // grid_'s viewport, compared by address only
    RadioGroup* sortChoice_;
    RadioGroup* limitChoice_;
    QLabel* equation_;
    Hooks hooks_;
    int programmaticDepth_ = 0;
    std::exception_ptr pending_;
    int loadsSincePress_ = 0;
    int deferredLoads_ = 0;
};

}  // namespace velmora
