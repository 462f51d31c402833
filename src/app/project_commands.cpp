// The project file in the window: Save, Save As, and opening a ".vmr" file.
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "app/main_window.h"
#include "data/errors.h"
#include "data/file_names.h"
#include "data/import.h"
#include "data/message_text.h"
#include "search/file_models.h"
#include "search/model_selection.h"
#include "search/project_file.h"
#include "ui/common/dialogs.h"
#include "ui/common/drawn_text.h"

namespace velmora {

namespace {

const char* const kProjectFilter = "Velmora file|*.vmr";

bool isProjectName(const std::string& path) { return HasExtension(path, kProjectExtension); }

QString replaceQuestion(const QString& path) {
    return "The file \"" + path + "\" already exists.\nDo you want to replace it?";
}

}  // namespace

void MainWindow::WriteProject(const std::string& fileName) {
    ShowBusyCursor();
    try {
        SaveProjectFile(session_, fileName);
    } catch (...) {
        RestoreCursor();
        throw;
    }
    RestoreCursor();
    setWindowTitle(QString(kAppTitle) + " [" + DrawnText(fileName) + "]");
}

void MainWindow::SaveBtnClick() {
    // The session in memory came from CurrentFileName; LastFile may name a file whose open
    // failed, and writing this session there would destroy it.
    const std::string& current = session_.App.CurrentFileName;
    if (isProjectName(current)) {
        WriteProject(current);
        return;
    }
    SaveProjectAs();
}

void MainWindow::SaveAsIClick() { SaveProjectAs(); }

bool MainWindow::SaveProjectAs() {
    // Checked before the dialog, so the user does not pick a name for nothing.
    if (!HasCompleteDataSet(session_)) throw UserError(kNoDataToSaveText);
    FileDialogRequest request;
    request.title = "Save as";
    request.filter = kProjectFilter;
    request.defaultSuffix = "vmr";
    request.confirmOverwrite = true;
    // Beside the project, or the data file of a new one; left to itself the dialog would start
    // wherever any file dialog went last, such as the function files' folder.
    const std::string& current = session_.App.CurrentFileName;
    if (!current.empty())
        request.directory = QFileInfo(QString::fromStdString(current)).absolutePath();
    const FileDialogAnswer answer = dialogs_.SaveFileName(this, request);
    if (!answer.accepted || answer.fileName.isEmpty()) return false;
    std::string fileName = answer.fileName.toStdString();
    if (!isProjectName(fileName)) {
        fileName += kProjectExtension;
        // The dialog asked about the name the user typed, not about this one.
        std::error_code ec;
        if (std::filesystem::exists(fileName, ec) &&
            !dialogs_.ConfirmYesNo(this, replaceQuestion(QString::fromStdString(fileName))))
            return false;
    }
    WriteProject(fileName);
    session_.App.LastFile = fileName;
    return true;
}

bool MainWindow::OpenProjectFile() {
    AppState& app = session_.App;
    if (!app.CurrentFileName.empty()) {
        const bool isProject = isProjectName(app.CurrentFileName);
        const QString name =
            isProject
                ? "\"" + QFileInfo(QString::fromStdString(app.CurrentFileName)).completeBaseName() +
                      "\""
                : QString("Untitled");
        const QString question = "Do you want to save the changes you made to " + name +
                                 "?\n\nYour changes will be lost if they are not saved.";
        if (dialogs_.ConfirmYesNo(this, question)) {
            // A save that fails stops the open: the work the user wanted kept is still here.
            const std::string toOpen = app.LastFile;
            try {
                if (isProject)
                    WriteProject(app.CurrentFileName);
                else
                    SaveProjectAs();
                // Save As names the file it wrote as the last file; the open goes on with the
                // one the user chose to open.
                app.LastFile = toOpen;
            } catch (const std::exception& e) {
                app.LastFile = toOpen;
                RestoreCursor();
                dialogs_.Error(
                    this, QString::fromStdString(ErrorText(e, "The project could not be saved.")));
                return false;
            }
        }
    }

    ShowBusyCursor();
    const ProjectOpenResult opened = OpenProject(session_, app.LastFile, Pool());
    if (!opened.opened) {
        RestoreCursor();
        // The reader's words say which line is wrong, or that the file asks for too much.
        QString failure = kReadErrorText;
        if (!opened.reason.empty()) failure += "\n\n" + QString::fromStdString(opened.reason);
        dialogs_.Error(this, failure);
        return false;
    }
    app.ReloadMode = false;

    WindowImportHost host(*this);
    std::vector<std::string> graphs;
    if (session_.Data.ColCount == 2) graphs.push_back("Fit line");
    for (const char* item : {"Observed vs Predicted", "Residuals ", "Standardized Residuals",
                             "Histogram", "Q-Q Plot & Normality"})
        graphs.push_back(item);
    host.SetGraphTypes(graphs);
    host.SetMetricTitle(MetricTitle(session_));
    ApplyRemoveCommand(opened.removeEnabled);
    CompleteOpen();
    if (!opened.notices.empty())
        dialogs_.Warning(this, QString::fromStdString(GatheredNotices(opened.notices)));
    return true;
}

}  // namespace velmora
