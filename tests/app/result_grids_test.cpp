// clang-format off
// Before any Qt header: the fixture names a variable "slots", which Qt defines as a macro.
#include "../engine/engine_fixture.h"
// clang-format on

#include "app/result_grids.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/number_text.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "search/model_list.h"
#include "search/model_selection.h"
#include "tool_tip_at.h"
#include "ui/common/drawn_text.h"
#include "ui/common/tip_text.h"
#include "ui/widgets/radio_group.h"

using namespace velmora;

namespace {

using engine_test::FillDataSet;
using engine_test::SetModel;

const RealVec kX1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const RealVec kX2 = {2.1, 3.9, 6.2, 8.1, 9.8, 12.3, 13.9, 16.2, 18.1, 19.7};
const RealVec kX3 = {5, 3, 6, 2, 7, 4, 8, 1, 9, 3};
const RealVec kY = {4.2, 6.1, 9.3, 10.2, 13.8, 14.1, 17.9, 18.2, 21.7, 22.1};

class RecordingControls : public WindowControls {
  public:
    std::map<std::string, bool> enabled;
    void SetControlVisible(std::string_view, bool) override {}
    void SetControlEnabled(std::string_view name, bool on) override {
        enabled[std::string(name)] = on;
    }
    void ClearEquation() override {}
};

// What the refresh saw of the current model when it ran.
struct Shown {
    int32_t modelId = 0;
    int32_t coefCount = 0;
    Real coef2 = 0;
};

QStyleOptionViewItem OptionAt(QTableWidget* grid, int row, int column) {
    auto* delegate = qobject_cast<CellStyleDelegate*>(grid->itemDelegate());
    QStyleOptionViewItem option;
    option.initFrom(grid);
    if (delegate) delegate->initStyleOption(&option, grid->model()->index(row, column));
    return option;
}

}  // namespace

class ResultGridsTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<Session> s_;
    std::unique_ptr<ThreadPool> pool_;
    std::unique_ptr<QWidget> window_;
    QTableWidget* grid1_ = nullptr;
    QTableWidget* grid2_ = nullptr;
    QTableWidget* grid3_ = nullptr;
    RadioGroup* sortBy_ = nullptr;
    RadioGroup* limit_ = nullptr;
    QLabel* memo_ = nullptr;
    RecordingControls controls_;
    std::map<std::string, bool> hints_;
    std::vector<Shown> shown_;
    std::vector<std::string> errors_;
    std::vector<bool> removeEnabled_;
    int busy_ = 0, restored_ = 0;
    std::function<void()> graph_;
    std::unique_ptr<ModelListController> list_;

    StatisticsView View() {
        StatisticsView v;
        v.report = grid1_;
        v.correlation = grid3_;
        v.controls = &controls_;
        v.showHint = [this](std::string_view name, bool on) { hints_[std::string(name)] = on; };
        v.fillGraph = [this] {
            if (graph_) graph_();
        };
        v.busyCursor = [this] { ++busy_; };
        v.restoreCursor = [this] { ++restored_; };
        return v;
    }

    // Three listed models: 1 = a0 + x1 + x2 + x3, 2 = a0 + x3, 3 = x1·x3 + x2 without a0.
    void ListThreeModels() {
        FillDataSet(*s_, {kX1, kX2, kX3}, kY);
        SetModel(*s_, {{{2, 0}}, {{3, 0}}, {{4, 0}}}, true);
        FitModel(*s_, false, true);
        AddModelToList(*s_, *pool_);
        SetModel(*s_, {{{4, 0}}}, true);
        FitModel(*s_, false, true);
        AddModelToList(*s_, *pool_);
        SetModel(*s_, {{{2, 0}, {4, 0}}, {{3, 0}}}, false);
        FitModel(*s_, false, true);
        AddModelToList(*s_, *pool_);
    }

    int IdInRow(int tableRow) { return grid2_->item(tableRow, 0)->text().toInt(); }

  private slots:
    void init() {
        s_ = std::make_unique<Session>();
        pool_ = std::make_unique<ThreadPool>(2);
        controls_ = RecordingControls();
        hints_.clear();
        shown_.clear();
        errors_.clear();
        removeEnabled_.clear();
        busy_ = restored_ = 0;
        graph_ = nullptr;

        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 700);
        auto* layout = new QVBoxLayout(window_.get());
        sortBy_ = new RadioGroup("Sort by:", {"id", "RMSE", "Test/Data", "Simplicity"}, 4);
        sortBy_->SetItemIndex(0);
        limit_ = new RadioGroup("Max no. of functions:", {"50", "500", "No limit"}, 3);
        limit_->SetItemIndex(2);
        memo_ = new QLabel;
        grid2_ = new QTableWidget(0, 6);
        grid2_->verticalHeader()->hide();
        grid2_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid2_->setSelectionMode(QAbstractItemView::SingleSelection);
        grid2_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid2_->setHorizontalHeaderLabels(
            {"id", "RMSE", "Pearson", "Model", "Description of the model", QString()});
        grid1_ = new QTableWidget(0, 10);
        grid1_->horizontalHeader()->hide();
        grid1_->verticalHeader()->hide();
        grid3_ = new QTableWidget(0, 0);
        grid3_->horizontalHeader()->hide();
        grid3_->verticalHeader()->hide();
        for (QWidget* w :
             std::initializer_list<QWidget*>{sortBy_, limit_, memo_, grid2_, grid1_, grid3_})
            layout->addWidget(w);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

        ModelListController::Hooks hooks;
        hooks.run = [this](const std::function<void()>& f) {
            try {
                f();
            } catch (const std::exception& e) {
                errors_.push_back(e.what());
            }
        };
        hooks.showStatistics = [this](const std::function<void()>& poll) {
            shown_.push_back({s_->List.ModelId, s_->Model.CoefCount, s_->Model.Coef[2]});
            StatisticsView view = View();
            view.poll = poll;
            ShowStatistics(*s_, view);
        };
        hooks.setRemoveEnabled = [this](bool on) { removeEnabled_.push_back(on); };
        list_ = std::make_unique<ModelListController>(*s_, *pool_, grid2_, sortBy_, limit_, memo_,
                                                      hooks);
        ListThreeModels();
    }
    void cleanup() {
        list_.reset();
        window_.reset();
        pool_.reset();
        s_.reset();
    }

    void fillShowsTheNewestFirstWithPlainTexts() {
        list_->FillModelListGrid();
        QCOMPARE(grid2_->rowCount(), 3);
        QCOMPARE(IdInRow(0), 3);
        QCOMPARE(IdInRow(2), 1);
        QCOMPARE(grid2_->item(1, 1)->text(),
                 QString::fromStdString(FormatStat(s_->List.ListRMSE[2])));
        QCOMPARE(grid2_->item(2, 3)->text(),
                 QString::fromUtf8("y = a0  + a1 \u00B7 x1 + a2 \u00B7 x2 + a3 \u00B7 x3"));
        QCOMPARE(grid2_->item(0, 4)->text(), QString::fromStdString(s_->List.ListDescription[3]));
        QCOMPARE(grid2_->horizontalHeaderItem(2)->text(), QString("Pearson"));
        QCOMPARE(sortBy_->ItemText(2), QString("Pearson"));
        QCOMPARE(grid2_->columnWidth(4), 0);
        QVERIFY(grid2_->isColumnHidden(5));
        QVERIFY(!grid2_->item(0, 1)->data(Qt::BackgroundRole).isValid());
        QVERIFY(shown_.empty());  // a fill loads nothing by itself

        s_->Settings.TestSetMode = true;
        list_->FillModelListGrid();
        QCOMPARE(grid2_->horizontalHeaderItem(2)->text(), QString("Test/Data RMSE"));
        QCOMPARE(sortBy_->ItemText(2), QString("Test/Data RMSE"));
    }

    void selectingARowLoadsThatRowsModelFirst() {
        list_->FillModelListGrid();
        grid2_->setCurrentCell(1, 0);  // data row 2: model 2
        QCOMPARE(shown_.size(), size_t(1));
        QCOMPARE(shown_[0].modelId, 2);
        QCOMPARE(shown_[0].coefCount, 2);
        QCOMPARE(s_->List.ModelId, 2);
        QCOMPARE(memo_->text(), grid2_->item(1, 3)->text());
        QCOMPARE(grid1_->item(0, 0)->text(), QString("id: 2, observations: "));
        QCOMPARE(grid1_->rowCount(), 2 + 14);
        QCOMPARE(removeEnabled_.back(), false);

        // The coefficient the report shows is the one a fresh load of that entry gives.
        Session fresh;
        {
            ThreadPool pool(1);
            FillDataSet(fresh, {kX1, kX2, kX3}, kY);
            SetModel(fresh, {{{4, 0}}}, true);
            FitModel(fresh, true, true);
        }
        QCOMPARE(static_cast<double>(shown_[0].coef2), static_cast<double>(fresh.Model.Coef[2]));
        QCOMPARE(grid1_->item(15, 1)->text(),
                 QString::fromStdString(FormatStat(fresh.Model.Coef[2])));

        // The keyboard moves the selection, and with it the model.
        grid2_->setFocus();
        QTest::keyClick(grid2_, Qt::Key_Down);
        QCOMPARE(shown_.size(), size_t(2));
        QCOMPARE(shown_[1].modelId, 1);
        QCOMPARE(s_->Model.CoefCount, 4);
        QCOMPARE(removeEnabled_.back(), true);

        // Setting the selection it already has does nothing.
        grid2_->setCurrentCell(2, 0);
        QCOMPARE(shown_.size(), size_t(2));
    }

    void mouseClicksLoadOncePerClick() {
        list_->FillModelListGrid();
        QWidget* vp = grid2_->viewport();
        auto centre = [this](int row) {
            return grid2_->visualItemRect(grid2_->item(row, 1)).center();
        };
        QTest::mouseClick(vp, Qt::LeftButton, {}, centre(2));
        QCOMPARE(shown_.size(), size_t(1));
        QCOMPARE(s_->List.ModelId, 1);
        // The row already selected loads again when clicked (the current model may have moved on).
        s_->List.ModelId = 99;
        QTest::mouseClick(vp, Qt::LeftButton, {}, centre(2));
        QCOMPARE(shown_.size(), size_t(2));
        QCOMPARE(s_->List.ModelId, 1);
        QTest::mouseClick(vp, Qt::LeftButton, {}, centre(0));
        QCOMPARE(shown_.size(), size_t(3));
        QCOMPARE(s_->List.ModelId, 3);
        QVERIFY(errors_.empty());
    }

    void sortingSelectsRowOneAndLoadsItsModel() {
        list_->FillModelListGrid();
        grid2_->setCurrentCell(2, 0);
        const size_t before = shown_.size();
        sortBy_->SetItemIndex(kSortByRmse);
        // Ascending RMSE: model 1 (four terms) fits best, model 2 (x3 alone) worst.
        QCOMPARE(IdInRow(0), 1);
        QCOMPARE(IdInRow(2), 2);
        QCOMPARE(grid2_->currentRow(), 0);
        // Row 3 showed model 1, which now stands in row 1: selecting row 1 loads it again.
        QCOMPARE(shown_.size(), before + 1);
        QCOMPARE(s_->List.ModelId, 1);

        // Row 1 already selected: it now shows another model, which is loaded, so the report and
        // the equation are those of the selected row.
        sortBy_->SetItemIndex(kSortBySimplicity);
        QCOMPARE(IdInRow(0), 2);  // a0 and one factor
        QCOMPARE(grid2_->currentRow(), 0);
        QCOMPARE(shown_.size(), before + 2);
        QCOMPARE(s_->List.ModelId, 2);
        QCOMPARE(memo_->text(), grid2_->item(0, 3)->text());
        QCOMPARE(grid1_->item(0, 0)->text(), QString("id: 2, observations: "));

        // Picking the chosen item again does nothing; a fill sets the choice back to "id", which
        // sorts and leaves row 1 selected and loaded.
        sortBy_->SetItemIndex(kSortBySimplicity);
        QCOMPARE(shown_.size(), before + 2);
        list_->FillModelListGrid();
        QCOMPARE(sortBy_->ItemIndex(), 0);
        QCOMPARE(IdInRow(0), 3);
        QCOMPARE(shown_.size(), before + 3);
        QCOMPARE(s_->List.ModelId, 3);
        QCOMPARE(list_->SelectedId(), 3);
        QCOMPARE(memo_->text(), grid2_->item(0, 3)->text());
        QVERIFY(errors_.empty());
    }

    void aRefillKeepsTheSelectionOnTheLoadedModel() {
        list_->FillModelListGrid();
        grid2_->setCurrentCell(0, 0);  // model 3 loaded
        const size_t before = shown_.size();
        // A fourth model is listed (as a manual change lists one): the refill puts it in row 1,
        // and the selection follows model 3 to row 2 without loading anything.
        AddModelToList(*s_, *pool_);
        list_->FillModelListGrid();
        QCOMPARE(IdInRow(0), 4);
        QCOMPARE(grid2_->currentRow(), 1);
        QCOMPARE(list_->SelectedId(), 3);
        QCOMPARE(s_->List.ModelId, 3);
        QCOMPARE(shown_.size(), before);

        // The end of a search then loads row 1 once.
        list_->SelectFirstRowAndLoad();
        QCOMPARE(list_->SelectedId(), 4);
        QCOMPARE(s_->List.ModelId, 4);
        QCOMPARE(shown_.size(), before + 1);
        QCOMPARE(memo_->text(), grid2_->item(0, 3)->text());

        // A limit that cuts the loaded model off the list: row 1 is loaded instead.
        for (int i = 0; i < 50; ++i) AddModelToList(*s_, *pool_);  // ids 5..54
        list_->FillModelListGrid();
        QCOMPARE(list_->SelectedId(), 4);
        limit_->SetItemIndex(0);
        QCOMPARE(grid2_->rowCount(), 50);
        QCOMPARE(grid2_->currentRow(), 0);
        QCOMPARE(s_->List.ModelId, 54);
        QCOMPARE(memo_->text(), grid2_->item(0, 3)->text());
        QVERIFY(errors_.empty());
    }

    void limitChoiceRefills() {
        for (int i = 0; i < 57; ++i) AddModelToList(*s_, *pool_);
        list_->FillModelListGrid();
        QCOMPARE(grid2_->rowCount(), 60);
        sortBy_->SetItemIndex(kSortByRmse);
        limit_->SetItemIndex(0);
        QCOMPARE(s_->App.MaxListedModels, 50);
        QCOMPARE(grid2_->rowCount(), 50);
        QCOMPARE(IdInRow(0), 60);
        QCOMPARE(IdInRow(49), 11);
        QCOMPARE(sortBy_->ItemIndex(), 0);
        limit_->SetItemIndex(1);
        QCOMPARE(s_->App.MaxListedModels, 500);
        QCOMPARE(grid2_->rowCount(), 60);
        limit_->SetItemIndex(2);
        QCOMPARE(s_->App.MaxListedModels, 10000);
        QVERIFY(errors_.empty());
    }

    void advancedSenderLoadsItsOwnEntry() {
        list_->FillModelListGrid();
        grid2_->setCurrentCell(0, 0);  // model 3
        memo_->setText("kept");
        s_->Run.AdvancedModelId = 1;
        list_->StringGrid2Click(true);
        QCOMPARE(s_->List.ModelId, 1);
        QCOMPARE(memo_->text(), QString("kept"));
        s_->Run.AdvancedModelId = 0;
        list_->StringGrid2Click(true);
        QCOMPARE(s_->List.ModelId, 3);
        QCOMPARE(memo_->text(), QString("kept"));
        list_->StringGrid2Click(false);
        QCOMPARE(memo_->text(), grid2_->item(0, 3)->text());
    }

    void refreshSelectsAndLoadsTheNewestModel() {
        list_->FillModelListGrid();
        grid2_->setCurrentCell(2, 3);
        list_->RefreshAndSelectFirst();
        QCOMPARE(grid2_->currentRow(), 0);
        QCOMPARE(grid2_->currentColumn(), 0);
        QCOMPARE(list_->SelectedRow(), 1);
        QCOMPARE(list_->SelectedId(), 3);
        QCOMPARE(s_->List.ModelId, 3);
        QCOMPARE(shown_.back().modelId, 3);
        QCOMPARE(s_->Model.FirstCoef, 2);

        // The open command selects the last row.
        list_->SelectLastRow();
        QCOMPARE(grid2_->currentRow(), 2);
        QCOMPARE(s_->List.ModelId, 1);
    }

    // A load the program makes for a busy window polls its events between the steps of the load
    // and of the refresh, and shows exactly what a load without polls shows.
    void aProgramLoadPollsBetweenItsStepsAndShowsTheSame() {
        list_->FillModelListGrid();
        grid2_->setCurrentCell(2, 0);  // model 1: a0 + x1 + x2 + x3, sensitivities and VIFs
        auto texts = [this] {
            QStringList all;
            for (QTableWidget* g : {grid1_, grid3_})
                for (int r = 0; r < g->rowCount(); ++r)
                    for (int c = 0; c < g->columnCount(); ++c)
                        all << (g->item(r, c) ? g->item(r, c)->text() : QString());
            return all;
        };
        list_->SelectFirstRowAndLoad();  // model 3, no polls
        const QStringList quiet = texts();
        const Real quietSSE = s_->Stats.SSE;

        int polls = 0;
        std::vector<int32_t> modelAtPoll;
        const std::function<void()> poll = [&] {
            ++polls;
            modelAtPoll.push_back(s_->List.ModelId);
        };
        grid2_->setCurrentCell(2, 0);
        list_->SelectFirstRowAndLoad(false, poll);
        QCOMPARE(s_->List.ModelId, 3);
        // After the columns, the fit, the load, the sensitivities and the chart.
        QVERIFY(polls >= 5);
        for (int32_t id : modelAtPoll) QCOMPARE(id, 3);
        QCOMPARE(texts(), quiet);
        QCOMPARE(std::memcmp(&quietSSE, &s_->Stats.SSE, 10), 0);
    }

    void failuresReachTheCaller() {
        list_->FillModelListGrid();
        grid2_->item(1, 0)->setText("abc");
        bool thrown = false;
        try {
            list_->SelectRow(2);
        } catch (const std::invalid_argument&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(errors_.empty());
        // The user's own selection goes through the window's handler instead.
        grid2_->setCurrentCell(0, 0);
        grid2_->setCurrentCell(1, 1);
        QCOMPARE(errors_.size(), size_t(1));
        QCOMPARE(errors_[0], std::string("'abc' is not a valid integer value"));
    }

    void reportAndMatrixAreColouredWhenDrawn() {
        list_->FillModelListGrid();
        grid2_->setCurrentCell(2, 0);  // model 1: x1 and x2 insignificant, VIFs about 1000
        QCOMPARE(grid1_->rowCount(), 4 + 14);
        QCOMPARE(OptionAt(grid1_, 0, 0).backgroundBrush.color(), QColor(0xC2, 0xD9, 0xFF));
        QCOMPARE(OptionAt(grid1_, 0, 1).backgroundBrush.color(), QColor(0xFF, 0xFB, 0xF0));
        QCOMPARE(OptionAt(grid1_, 15, 3).palette.color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(OptionAt(grid1_, 15, 7).palette.color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(OptionAt(grid1_, 17, 4).palette.color(QPalette::Text), QColor(Qt::blue));
        QCOMPARE(OptionAt(grid1_, 6, 1).palette.color(QPalette::Text), QColor(0x32, 0xCD, 0x32));
        QVERIFY(!grid1_->item(15, 3)->data(Qt::ForegroundRole).isValid());
        QCOMPARE(grid1_->item(15, 9)->text(), QString("suggested removal: P(|t|)>0.05, VIF>5"));

        // Locking shows at the next repaint, without a refill.
        s_->Model.TermLocked[3] = 1;
        const QStyleOptionViewItem locked = OptionAt(grid1_, 16, 0);
        QVERIFY(locked.font.bold() && locked.font.italic());
        QCOMPARE(locked.palette.color(QPalette::Text), QColor(0x80, 0x80, 0x80));

        QCOMPARE(grid3_->rowCount(), 5);
        QCOMPARE(grid3_->columnCount(), 5);
        QCOMPARE(grid3_->item(0, 4)->text(), QString("y"));
        QCOMPARE(grid3_->item(1, 2)->text(), QString("1.000"));
        QVERIFY(OptionAt(grid3_, 1, 2).font.bold());
        QVERIFY(!OptionAt(grid3_, 1, 1).font.bold());  // the diagonal
        QVERIFY(!OptionAt(grid3_, 3, 1).font.bold());  // x3 with x1: 0.097
    }

    void showStatisticsSetsTheCommands() {
        list_->FillModelListGrid();
        grid2_->setCurrentCell(1, 0);  // model 2: a0 + x3, a single one-factor term
        for (const char* name : {"AddBtn", "AddI", "AddBtn2", "Add2I"})
            QVERIFY2(controls_.enabled.at(name), name);
        for (const char* name : {"FindBtn2", "FindBtn3", "Find2", "Find3"})
            QVERIFY2(!controls_.enabled.at(name), name);
        QVERIFY(!hints_.at("FindBtn2") && !hints_.at("FindBtn3"));
        QCOMPARE(grid1_->item(15, 8)->text(), QString("N/A"));  // two terms: no sensitivity
        QCOMPARE(busy_, restored_);

        grid2_->setCurrentCell(2, 0);  // model 1
        QVERIFY(controls_.enabled.at("FindBtn2") && hints_.at("FindBtn3"));
        QVERIFY(controls_.enabled.at("AddBtn"));  // 4 + 2 ≤ 10 training rows
        QVERIFY(grid1_->item(15, 8)->text() != "N/A");

        // Five training rows leave no room for a fifth coefficient (4 + 2 > 5); six would.
        s_->Data.TrainCount = 6;
        ShowStatistics(*s_, View());
        QVERIFY(controls_.enabled.at("AddBtn"));
        s_->Data.TrainCount = 5;
        ShowStatistics(*s_, View());
        QVERIFY(!controls_.enabled.at("AddBtn") && !controls_.enabled.at("Add2I"));
        s_->Data.TrainCount = 10;
    }

    void aFailingGraphLeavesTheMatrixAndRestoresTheCursor() {
        list_->FillModelListGrid();
        grid2_->setCurrentCell(2, 0);
        const QString corner = grid3_->item(4, 4)->text();
        const int columns = grid3_->columnCount();
        s_->List.ModelId = 2;
        LoadListedModel(*s_, 2, *pool_);
        graph_ = [] { throw std::runtime_error("chart"); };
        const int busy = busy_;
        bool thrown = false;
        try {
            ShowStatistics(*s_, View());
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(busy_, busy + 1);
        QCOMPARE(restored_, busy_);
        QCOMPARE(grid3_->columnCount(), columns);  // still model 1's matrix
        QCOMPARE(grid3_->item(4, 4)->text(), corner);
        QCOMPARE(grid1_->rowCount(), 2 + 14);  // the report was already model 2's
    }

    void longLabelsAreCutTo250Pixels() {
        s_->Data.ColumnNames[2] = std::string(200, 'w');
        list_->FillModelListGrid();
        grid2_->setCurrentCell(2, 0);
        QCOMPARE(grid1_->columnWidth(0), 250);
        // The cell draws a piece of the name; its copies and files take the whole label.
        QCOMPARE(grid1_->item(15, 0)->text().size(), qsizetype(5 + kDrawnNameChars + 1));
        const auto cells = GridCellTexts(grid1_, false, true, ReportWholeCells(*s_));
        QCOMPARE(QString::fromStdString(cells[15][0]).size(), qsizetype(5 + 200));
    }

    // The tooltips of cells that may be cut are their texts wrapped to the screen, made when
    // they are shown: a fill stores none, and a pause of the mouse over the cell shows the
    // wrapped text. Model cells and report labels always have one, correlation headers while
    // their column cuts them.
    void tooltipsAreMadeWhenShown() {
        for (int c = 2; c <= 4; ++c)
            s_->Data.ColumnNames[static_cast<size_t>(c)] = std::string(200, char('s' + c));
        list_->FillModelListGrid();
        QCOMPARE(IdInRow(2), 1);
        grid2_->setCurrentCell(2, 0);  // model 1: all three columns
        QCOMPARE(s_->List.ModelId, 1);
        const struct {
            QTableWidget* grid;
            std::function<bool(int row, int column)> tipped;
        } grids[] = {
            {grid2_, [](int, int c) { return c == 3; }},
            {grid1_, [](int, int c) { return c == 0; }},
            {grid3_,
             [this](int r, int c) {
                 return (r == 0 || c == 0) &&
                        grid3_->sizeHintForIndex(grid3_->model()->index(r, c)).width() >
                            grid3_->columnWidth(c);
             }},
        };
        for (const auto& g : grids) {
            int tips = 0, wrapped = 0;
            for (int r = 0; r < g.grid->rowCount(); ++r)
                for (int c = 0; c < g.grid->columnCount(); ++c) {
                    QTableWidgetItem* item = g.grid->item(r, c);
                    QVERIFY(!item->QTableWidgetItem::data(Qt::ToolTipRole).isValid());
                    const QString tip = g.tipped(r, c) ? TipText(item->text(), g.grid) : QString();
                    QCOMPARE(item->toolTip(), tip);
                    const QRect shown = g.grid->visualRect(g.grid->model()->index(r, c))
                                            .intersected(g.grid->viewport()->rect());
                    if (tip.isEmpty() || shown.isEmpty()) continue;
                    QCOMPARE(ToolTipAt(g.grid->viewport(), shown.center()), tip);
                    ++tips;
                    wrapped += tip.contains('\n');
                }
            QVERIFY(tips > 0);
            if (g.grid == grid2_) QVERIFY(wrapped > 0);  // model 1 is too long for one line
        }
    }

    void weightsNoteReadsAcrossTheReport() {
        Session& s = *s_;
        FillDataSet(s, {{1, 2, 3, 4, 5}, {2, 7, 1, 8, 2}}, {1, 3, 2, 5, 4}, RealVec(5, 0.25L));
        engine_test::SetLinearModel(s, true);
        FitModel(s, true, true);
        ComputeCoefStats(s);
        FillReportGrid(grid1_, s);
        const QTableWidgetItem* note = grid1_->item(12, 0);
        QVERIFY(note && note->text().startsWith("The weights sum to 1.25"));
        QCOMPARE(grid1_->columnSpan(12, 0), 10);
        QVERIFY(grid1_->visualRect(grid1_->model()->index(12, 0)).width() >=
                grid1_->fontMetrics().horizontalAdvance(note->text()));
        QVERIFY(grid1_->columnWidth(0) <= 250);

        // Weights that leave the errors their degrees of freedom: no note, no span.
        FillDataSet(s, {{1, 2, 3, 4, 5}, {2, 7, 1, 8, 2}}, {1, 3, 2, 5, 4});
        engine_test::SetLinearModel(s, true);
        FitModel(s, true, true);
        ComputeCoefStats(s);
        FillReportGrid(grid1_, s);
        QCOMPARE(grid1_->item(12, 0)->text(), QString());
        QCOMPARE(grid1_->columnSpan(12, 0), 1);
    }
};

QTEST_MAIN(ResultGridsTest)
#include "result_grids_test.moc"
