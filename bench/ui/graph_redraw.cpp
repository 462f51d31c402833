// Time to redraw the chart for each graph kind on a large data set, through the main window as a
// model selection does it: the graph data, the series replaced and the chart painted once.
// Optionally saves a picture of the main window per graph kind.
//
//   QT_QPA_PLATFORM=offscreen velmora_graph_bench [rows] [picture folder] [predictors 1|2]
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <random>

#include "app/main_window.h"
#include "data/process_start.h"
#include "scripted_dialogs.h"
#include "ui/graph/graph_chart.h"

namespace {

using namespace velmora;

using bench::ScriptedDialogs;

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const long rows = argc > 1 ? std::atol(argv[1]) : 300000;
    const QString pictures = argc > 2 ? QString(argv[2]) : QString();
    const bool onePredictor = argc > 3 && std::atoi(argv[3]) == 1;
    if (rows < 10) {
        std::fprintf(stderr, "error: at least 10 rows\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString csv = dir.filePath("large.csv");
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly)) return 2;
        std::mt19937_64 rng(11);
        std::normal_distribution<double> noise(0, 0.3);
        std::uniform_real_distribution<double> u(0, 10);
        f.write("x1,x2,y\n");
        for (long i = 0; i < rows; ++i) {
            const double x1 = u(rng), x2 = u(rng);
            const double y = 1 + 2 * x1 + 0.5 * x2 + 0.3 * std::sin(x1) + noise(rng);
            f.write(QByteArray::number(x1, 'g', 10) + "," + QByteArray::number(x2, 'g', 10) + "," +
                    QByteArray::number(y, 'g', 10) + "\n");
        }
    }

    ScriptedDialogs dialogs;
    dialogs.file = csv;
    Session session;
    MainWindow window(session, SettingsStore(dir.filePath("store.ini")), dialogs);
    ImportDialogHooks hooks;
    hooks.inputData = [onePredictor](const std::string&, const Worksheet&, const ListChoices*) {
        InputDataResult r;
        r.xChecked = {1, onePredictor ? uint8_t(0) : uint8_t(1), 0};
        r.yIndex = 2;
        r.testChecked = true;
        r.testPercent = 20;
        return std::optional<InputDataResult>(r);
    };
    window.SetImportHooks(hooks);
    window.resize(1280, 800);
    window.show();
    QElapsedTimer clock;
    clock.start();
    window.Control<QToolButton>("OpenBtn")->click();
    std::printf("rows %ld: open and first refresh %.0f ms\n", rows,
                static_cast<double>(clock.elapsed()));

    auto* list = window.Control<QComboBox>("RadioGroup11");
    auto* chart = window.Control<GraphChart>("Chart1");
    // The graph alone at the size of a larger window, for the pictures.
    GraphChart large(window.Graph(), GraphChart::TitleBackground::ButtonFace);
    large.resize(900, 600);
    for (int item = 0; item < list->count(); ++item) {
        clock.restart();
        list->setCurrentIndex(item);
        emit list->activated(item);
        const qint64 filled = clock.elapsed();
        const QImage image = chart->Image();  // one paint, as the screen would do
        const qint64 painted = clock.elapsed();
        std::printf("%-24s fill %6lld ms, paint %6lld ms, total %6lld ms\n",
                    qPrintable(list->itemText(item)), filled, painted - filled, painted);
        if (!pictures.isEmpty()) {
            QDir().mkpath(pictures);
            window.grab().save(QDir(pictures).filePath(QString("window%1.png").arg(item)));
            large.Image().save(QDir(pictures).filePath(QString("graph%1.png").arg(item)));
        }
    }
    return 0;
}
