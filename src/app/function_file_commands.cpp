// The function file in the window: SpeedButton8 saves the current model's equation (with its
// copies for the other search options), SpeedButton9 loads one and, on the user's consent, fits
// it and adds it to the model list.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

#include "app/main_window.h"
#include "app/result_grids.h"
#include "data/errors.h"
#include "data/import.h"
#include "search/file_models.h"
#include "search/function_file.h"
#include "ui/common/dialogs.h"
#include "ui/common/drawn_text.h"

namespace velmora {

namespace {

QString functionFilter(int32_t option) {
    const QString d = QString::number(option);
    return "Function file|*.mf" + d;
}

// Where Save writes function files and Load looks for them: a folder the user can always write
// to, so what was saved is found again.
QString functionsFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty()) return {};
    const QString folder = QDir::cleanPath(base + "/functions");
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

void MainWindow::SpeedButton8Click() {
    const int32_t option = session_.Settings.SearchOption;
    // Refused before the dialog: a combination factor or no data cannot make a file.
    FunctionFileText(session_);

    FileDialogRequest request;
    request.title = "Save";
    request.filter = functionFilter(option);
    request.defaultSuffix = "mf" + QString::number(option);
    request.directory = functionsFolder();
    request.confirmOverwrite = true;
    const FileDialogAnswer answer = dialogs_.SaveFileName(this, request);
    if (!answer.accepted || answer.fileName.isEmpty()) return;

    const std::string chosen = answer.fileName.toStdString();
    const std::string fileName = FunctionFileName(chosen, option);
    std::vector<std::string> copies;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
    if (folder.empty() || std::filesystem::is_directory(folder, ec))
        copies = FunctionCopyNames(fileName, FunctionCopyDigits(session_));

    // The dialog asked about the name the user chose; the names made from it are asked about
    // here, once for all of them.
    QStringList existing;
    if (fileName != chosen && std::filesystem::exists(fileName, ec))
        existing << QString::fromStdString(fileName);
    for (const std::string& copy : copies)
        if (std::filesystem::exists(copy, ec) && !std::filesystem::equivalent(copy, fileName, ec))
            existing << QString::fromStdString(copy);
    if (!existing.isEmpty() &&
        !dialogs_.ConfirmYesNo(this, "These files already exist:\n" + existing.join("\n") +
                                         "\n\nDo you want to replace them?"))
        return;

    ShowBusyCursor();
    try {
        SaveFunctionFile(session_, fileName, copies);
    } catch (...) {
        RestoreCursor();
        throw;
    }
    RestoreCursor();
}

void MainWindow::SpeedButton9Click() {
    const int32_t option = session_.Settings.SearchOption;
    FileDialogRequest request;
    request.title = "Open";
    request.filter = functionFilter(option);
    request.defaultSuffix = "mf" + QString::number(option);
    request.directory = functionsFolder();

    LoadedEquation eq;
    QString file;
    for (;;) {
        const FileDialogAnswer answer = dialogs_.OpenFileName(this, request);
        if (!answer.accepted || answer.fileName.isEmpty()) return;
        file = answer.fileName;
        try {
            eq = LoadFunctionFile(session_, file.toStdString());
            break;
        } catch (const UserError& e) {
            dialogs_.Error(this, QString::fromUtf8(e.what()));
        } catch (const std::bad_alloc&) {
            dialogs_.Error(this, kNotEnoughMemoryText);
        } catch (const std::length_error&) {
            dialogs_.Error(this, kNotEnoughMemoryText);
        } catch (...) {
            // Whatever else stopped the reading speaks of the library, not of the file.
            dialogs_.Error(this, "The function file cannot be read.");
        }
        // The next choice starts where this one was made.
        request.directory = QFileInfo(file).absolutePath();
    }

    const QString question = "Do you want to add the \"" + QFileInfo(file).completeBaseName() +
                             "\" function?\n\nThe function takes the following form:\n" +
                             DrawnText(LoadedEquationText(session_, eq, kDrawnNameChars)) + "\n";
    for (;;) {
        const int button = dialogs_.Question(this, question, {"Yes", "No", "Help"}, 0);
        if (button == 2) {
            OpenHelpPage("functions.html");
            continue;
        }
        if (button != 0) return;
        break;
    }

    ShowBusyCursor();
    try {
        ApplyRemoveCommand(AddLoadedEquation(session_, eq, Pool()));
    } catch (...) {
        RestoreCursor();
        throw;
    }
    RestoreCursor();
    modelList_->RefreshAndSelectFirst();
}

}  // namespace velmora
