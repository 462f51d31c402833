// The graph below the model list: its drawing for the chosen graph type, the legend box, Copy,
// Save (BMP, JPEG or the points as text files) and the larger graph window.
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QToolButton>
#include <exception>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "data/atomic_file.h"
#include "data/errors.h"
#include "engine/graph_data.h"
#include "export/chart_text.h"
#include "ui/common/dialogs.h"
#include "ui/graph/graph_chart.h"
#include "ui/graph/graph_window.h"

namespace velmora {

namespace {

// SpeedButton7Click maps these entries by their 1-based position: 1 saves a BMP, 3 saves the
// points as text, and 2 or any other index saves a JPEG. The dialog opens on entry 2, so
// reordering the entries changes what each choice writes.
const QString kSaveFilter = "Bitmaps (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|Text (*.txt)|*.txt";

}  // namespace

// The forms are stored even when no graph form exists. When one exists, it gets the shared graph
// model, the main window's graph-type list, legend box and Save button, and callbacks to refill
// the graph and restore the cursor.
void MainWindow::AttachForms(const AppForms& forms) {
    forms_ = forms;
    if (!forms_.graphFrm) return;
    GraphWindowHost host;
    host.model = graphModel_;
    host.mainList = Control<QComboBox>("RadioGroup11");
    host.mainLegend = Control<QCheckBox>("CheckBox2");
    host.mainSave = Control<QToolButton>("SpeedButton7");
    host.fillGraph = [this] { FillGraph(); };
    // The cursor is restored only in the idle state, so a redraw asked for by the graph window
    // during a busy phase keeps the busy cursor.
    host.restoreCursor = [this] {
        if (IsIdle()) RestoreCursor();
    };
    forms_.graphFrm->Attach(host);
}

void MainWindow::WireGraphControls() {
    // Only the user's choice redraws: refills of the list by the data loaders stay quiet.
    connect(Control<QComboBox>("RadioGroup11"), &QComboBox::activated, this,
            [this] { RunCommand([this] { FillGraph(); }); });
    // The legend box only shows or hides the legend on chart1_; the graph data is not rebuilt.
    connect(Control<QCheckBox>("CheckBox2"), &QCheckBox::toggled, this,
            [this](bool on) { chart1_->SetLegendVisible(on); });
}

// Builds the graph for the list's current index, or -1 when the list is missing. The result goes
// into graphModel_, which the chart and the graph window both draw from.
void MainWindow::FillGraph() {
    ShowBusyCursor();
    GraphData graph;
    try {
        const auto* list = Control<QComboBox>("RadioGroup11");
        graph = BuildGraph(session_, list ? list->currentIndex() : -1);
    } catch (const std::exception& e) {
        graph = GraphData();
        graph.titleVisible = true;
        graph.title = GraphFailureText(e);
    }
    graphModel_->SetData(std::move(graph));
    // When FillGraph runs inside a busy phase, such as an open, the busy cursor set above stays
    // for the phase to restore.
    if (IsIdle()) RestoreCursor();
}

void MainWindow::SpeedButton6Click() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage image = chart1_->Image();
    // A missing clipboard or a null chart image shows the error, and nothing is copied.
    if (!clipboard || image.isNull()) {
        dialogs_.Error(this, " Copy to the Clipboard failed!");
        return;
    }
    clipboard->setPixmap(QPixmap::fromImage(image));
}

void MainWindow::SpeedButton7Click() {
    FileDialogRequest request;
    request.title = "Save the graph";
    request.filter = kSaveFilter;
    request.filterIndex = 2;
    request.directory = savePictureDir_;
    request.defaultSuffix = "jpg";
    request.confirmOverwrite = true;
    const FileDialogAnswer answer = dialogs_.SaveFileName(this, request);
    if (!answer.accepted || answer.fileName.isEmpty()) return;
    // The chosen folder is where the next graph save starts.
    savePictureDir_ = QFileInfo(answer.fileName).absolutePath();
    switch (answer.filterIndex) {
        case 1:
            SaveChartImage(answer.fileName, "BMP");
            break;
        case 3:
            SaveChartPoints(answer.fileName);
            break;
        default:
            SaveChartImage(answer.fileName, "JPG");
            break;
    }
}

void MainWindow::SaveChartImage(const QString& fileName, const char* format) {
    const QString shown = QDir::toNativeSeparators(fileName);
    // Encoded in memory and written by the checked writer: an encoder writing into the file
    // itself can leave it cut on a full disk and still report success.
    const QImage image = chart1_->Image();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A null image, a buffer that will not open or a failed encoding all give the same message,
    // and no file is touched.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
        dialogs_.Error(this, QString("The graph could not be saved to \"%1\".").arg(shown));
        return;
    }
    // Only FileWriteError is reported here, with its cause added. Any other exception goes on to
    // the caller.
    try {
        WriteFileAtomically(fileName.toStdString(),
                            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const FileWriteError& e) {
        dialogs_.Error(this, QString("The graph could not be saved to \"%1\".\n%2")
                                 .arg(shown, QString::fromStdString(e.Cause())));
    }
}

// The base is the chosen name without its last extension, in the chosen folder; for example,
// ".../plot.txt" gives ".../plot". ChartPointFiles derives the point files from that base and the
// session's decimal separator.
void MainWindow::SaveChartPoints(const QString& fileName) {
    const QFileInfo chosen(fileName);
    const QString base = chosen.dir().filePath(chosen.completeBaseName());
    const std::vector<PointFile> files =
        ChartPointFiles(graphModel_->Data(), base.toStdString(), session_.App.DecimalSep);

    // The dialog asked about the name it was given; the files derived from it are asked about
    // once, together.
    QStringList existing;
    for (const PointFile& f : files) {
        const QString path = QString::fromStdString(f.path);
        // The chosen file is left out of the question because the dialog already asked about it. A
        // path is listed once even if several point files share it.
        if (QFileInfo::exists(path) && QFileInfo(path) != chosen && !existing.contains(path))
            existing << path;
    }
    if (!existing.isEmpty()) {
        QStringList names;
        for (const QString& path : existing) names << QFileInfo(path).fileName();
        const QString question =
            existing.size() == 1
                ? QString("\"%1\" already exists.\nDo you want to replace it?").arg(names[0])
                : QString("These files already exist:\n%1\nDo you want to replace them?")
                      .arg(names.join("\n"));
        if (!dialogs_.ConfirmYesNo(this, question)) return;
    }
    // Files are written in order. The first failure reports and stops, so files already written
    // stay and later ones are not written.
    for (const PointFile& f : files) {
        try {
            WriteFileAtomically(f.path, f.text);
        } catch (const FileWriteError& e) {
            dialogs_.Error(this, QString("The points could not be saved to \"%1\".\n%2")
                                     .arg(QDir::toNativeSeparators(QString::fromStdString(f.path)),
                                          QString::fromStdString(e.Cause())));
            return;
        }
    }
}

// The larger graph window opens modally. It does nothing until AttachForms has been given a graph
// form.
void MainWindow::GraphBtnClick() {
    if (!forms_.graphFrm) return;
    forms_.graphFrm->exec();
}

}  // namespace velmora
