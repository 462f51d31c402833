// Opening a data file (Open, Reopen, the recent files) and showing the imported data set.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <filesystem>
#include <new>
#include <system_error>

#include "app/main_window.h"
#include "app/result_grids.h"
#include "app/window_import_host.h"
#include "data/dataset_builder.h"
#include "data/errors.h"
#include "data/file_names.h"
#include "data/import.h"
#include "data/recent_files.h"
#include "engine/fit_model.h"
#include "engine/thread_pool.h"
#include "search/file_models.h"
#include "search/model_selection.h"
#include "search/project_file.h"
#include "ui/common/dialogs.h"
#include "ui/common/drawn_text.h"
#include "ui/common/tip_text.h"

namespace velmora {

namespace {

const char* const kOpenFilter =
    "Velmora file (*.vmr)|*.vmr|Comma-delimited files (*.csv)|*.csv|Excel XML spreadsheet "
    "(*.xlsx)|*.xlsx|Excel spreadsheets (*.xls)|*.xls|Tab delimited .txt file|*.txt|All "
    "files|*.vmr;*.csv;*.xlsx;*.xls;*.txt";
const char* const kCalculationError = "Calculation error.\nCheck the data.";
const char* const kInitialFitStatus = "Fitting the first model";

// How wide a recent file's entry may be, in average characters of the menu's font: a long path
// is cut in its middle, so the file's own name and extension stay in view.
constexpr int kRecentEntryChars = 60;

QString MenuCaption(const QString& path, const QFontMetrics& metrics) {
    QString caption =
        metrics.elidedText(path, Qt::ElideMiddle, kRecentEntryChars * metrics.averageCharWidth());
    caption.replace('&', "&&");
    return caption;
}

}  // namespace

void MainWindow::OpenBtnClick() {
    AppState& app = session_.App;
    std::error_code ec;
    const bool reopen = app.ReloadMode && !app.LastFile.empty() &&
                        std::filesystem::exists(std::filesystem::path(app.LastFile), ec);
    if (!reopen) {
        FileDialogRequest request;
        request.title = "Open file";
        request.filter = kOpenFilter;
        request.filterIndex = openFilterIndex_;
        const FileDialogAnswer answer = dialogs_.OpenFileName(this, request);
        if (!answer.accepted) {
            app.ReloadMode = false;
            return;
        }
        openFilterIndex_ = answer.filterIndex;
        app.LastFile = answer.fileName.toStdString();
    }

    bool opened = false;
    QString failure;
    try {
        opened = OpenLastFile();
    } catch (const UserError& e) {
        // The reader's own words say what is wrong with the file.
        const QString reason = QString::fromUtf8(e.what());
        failure = kReadErrorText;
        if (!reason.isEmpty() && reason != failure) failure += "\n\n" + reason;
    } catch (const std::bad_alloc&) {
        failure = QString(kReadErrorText) + "\n\n" + kNotEnoughMemoryText;
    } catch (const std::length_error&) {
        failure = QString(kReadErrorText) + "\n\n" + kNotEnoughMemoryText;
    } catch (...) {
        failure = kReadErrorText;
    }
    if (!opened) {
        // Whatever stopped this open, the next one asks for a file again.
        app.ReloadMode = false;
        if (!app.IdleFlag) SetIdleState(true);
        ShowEmptyIfCleared();
    }
    RestoreCursor();
    if (!failure.isEmpty()) dialogs_.Error(this, failure);
}

bool MainWindow::OpenLastFile() {
    AppState& app = session_.App;
    if (HasExtension(app.LastFile, kProjectExtension)) return OpenProjectFile();

    // The Input Data dialog names the list's metric and the graph types before the data are in;
    // an open that fails after it leaves the session as it was, and these follow it back.
    WindowImportHost host(*this);
    auto* graphs = Control<QComboBox>("RadioGroup11");
    QStringList graphItems;
    for (int i = 0; graphs && i < graphs->count(); ++i) graphItems << graphs->itemText(i);
    const int graphIndex = graphs ? graphs->currentIndex() : -1;
    auto showKeptChoices = [&] {
        if (graphs) {
            const QSignalBlocker quiet(graphs);
            graphs->clear();
            graphs->addItems(graphItems);
            graphs->setCurrentIndex(graphIndex);
        }
        if (session_.List.ModelCount > 0) host.SetMetricTitle(MetricTitle(session_));
    };

    // On a large data set the first fit takes a while: the window shows it is busy and repaints
    // between the steps instead of keeping the Input Data dialog's image.
    constexpr double kSteps = 4;
    auto step = [this](int done) {
        if (done == 0) {
            SetControlEnabled("ReopenI", true);
            SetControlEnabled("ReopenBtn", true);
            SetIdleState(false);
            SetStatusText(kInitialFitStatus);
        }
        ShowProgress(done, kSteps);
        ShowBusyCursor();
        QCoreApplication::processEvents();
    };
    DataOpenResult opened;
    try {
        opened = OpenDataFile(session_, app.LastFile, host, Pool(), step);
    } catch (...) {
        showKeptChoices();
        throw;
    }
    switch (opened.outcome) {
        case DataOpenOutcome::Opened:
            break;
        case DataOpenOutcome::NotImported:
            showKeptChoices();
            return false;
        case DataOpenOutcome::CalculationFailed:
            showKeptChoices();
            RestoreCursor();
            dialogs_.Error(this, kCalculationError);
            return false;
    }
    ApplyRemoveCommand(opened.removeEnabled);
    CompleteOpen();
    return true;
}

void MainWindow::CompleteOpen() {
    AppState& app = session_.App;
    AddToRecentFiles(app);
    FillRecentFilesMenus();

    for (const char* name : {"SaveAsI", "SaveI", "SaveBtn"}) SetControlEnabled(name, true);
    SetIdleState(true);

    for (const char* name : {"StringGrid1", "StringGrid2", "SpeedButton1", "SpeedButton2",
                             "SpeedButton3", "SpeedButton4", "RadioGroup1"})
        SetControlVisible(name, true);
    memo2Area_->setFixedHeight(52);
    memo2_->setMinimumHeight(52);

    ShowStatistics(session_, StatsView());
    modelList_->FillModelListGrid();
    // Drawn from the model itself, names cut one by one: moving to the last row below loads
    // nothing when that row is already the current one, so it may not redraw the strip.
    // The fit keeps the formula as drawn; a click on the strip makes the whole one from the
    // current model (0) unless what it draws is the whole.
    const std::string& formula = session_.Model.ModelFormula;
    const bool drawnWhole = NamesDrawnWhole(session_.Data) && formula.size() <= kDrawnTextChars;
    SetDrawnLabelText(memo2_, DrawnText(formula), drawnWhole ? QVariant() : QVariant(0));

    for (const char* name :
         {"FileI",   "Shape14", "Shape15", "Shape16",     "Shape19",    "Shape18",  "Label14",
          "Label15", "Label16", "Label17", "Label19",     "FindBtn",    "FindBtn2", "FindBtn3",
          "AddBtn",  "AddBtn2", "AddBtn3", "SettingsBtn", "Remove2Btn", "Reduce",   "RemoveBtn"})
        SetControlVisible(name, true);

    SearchSettings& set = session_.Settings;
    set.MinCoefValue = MinCoefValueForIndex(set.MinCoefIndex);

    for (const char* name : {"Panel10", "Panel11", "Panel21", "GraphBtn"})
        if (auto* w = Control<QWidget>(name)) w->update();

    SetControlEnabled("ActionI", true);
    SetControlVisible("Panel8", true);
    SetControlVisible("Panel2", true);
    SetControlEnabled("ViewI", true);

    if (set.PowerOnlyCodeLimit != -1) set.PowerOnlyCodeLimit = PowerOnlyLimitFor(set.SearchOption);

    RestoreCursor();
    setWindowTitle(QString(kAppTitle) + " [" + DrawnText(app.LastFile) + "]");
    app.CurrentFileName = app.LastFile;

    modelList_->SelectLastRow();
}

void MainWindow::ShowEmptyIfCleared() {
    if (session_.List.ModelCount != 0 || !session_.App.CurrentFileName.empty()) return;
    for (const char* name : {"StringGrid1", "StringGrid2"})
        if (auto* grid = Control<QTableWidget>(name)) grid->setRowCount(0);
    SetDrawnLabelText(memo2_, QString());
    // The busy state of the scan (or the Input Data dialog) switched the Run and View menus and
    // the equation back on; with no data they stay off, and closing has nothing to confirm.
    SetControlEnabled("ActionI", false);
    SetControlEnabled("ViewI", false);
    memo2_->hide();
    setWindowTitle(kAppTitle);
}

void MainWindow::FillRecentFilesMenus() {
    reopenMenu_->clear();
    popupMenu1_->clear();
    for (const std::string& entry : ExistingRecentFiles(session_.App)) {
        const QString path = QString::fromStdString(entry);
        for (QMenu* menu : {reopenMenu_, popupMenu1_}) {
            QAction* item = menu->addAction(MenuCaption(DrawnText(entry), menu->fontMetrics()));
            // The caption may be cut and gain mnemonic escapes; the path itself travels in the
            // data, and shows whole as the tooltip, in lines that fit the screen.
            item->setData(path);
            item->setToolTip(TipText(path, menu));
            // Queued: the open rebuilds these menus, which must not delete the item whose
            // signal is still running.
            connect(
                item, &QAction::triggered, this, [this, path] { ReopenRecentFile(path); },
                Qt::QueuedConnection);
        }
    }
}

void MainWindow::ReopenRecentFile(const QString& path) {
    RunCommand([this, path] {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(path.toStdString()), ec)) return;
        session_.App.ReloadMode = true;
        session_.App.LastFile = path.toStdString();
        OpenBtnClick();
    });
}

void MainWindow::ShowRecentFilesPopup(const QPoint& globalPos) {
    if (popupMenu1_->isEmpty()) return;
    popupMenu1_->popup(globalPos);
}

}  // namespace velmora
