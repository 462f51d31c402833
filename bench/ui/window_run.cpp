// The main window on a user's data file, for the figures a benchmark cannot give headlessly:
//
//   QT_QPA_PLATFORM=offscreen velmora_window_bench open FILE
//       opens FILE (Y = first column, every other column a predictor, no test set) and prints
//       the time to the first refresh; run under /usr/bin/time -v for the peak memory.
//   velmora_window_bench show FILE SECONDS WIDTH HEIGHT [OPTION] [graph=ITEM]
//       opens FILE as above in a window of that size and keeps it on screen for SECONDS (for a
//       screenshot under Xvfb, e.g. with `import -window root`); with OPTION (0..5) it first runs
//       the Randomly Iterated search with that family, so the window shows a search's end; with
//       graph=ITEM the chart shows that item of the graph-type list.
//   QT_QPA_PLATFORM=offscreen velmora_window_bench abort FILE SECONDS [THREADS]
//       opens FILE as above, starts the Randomly Iterated search, presses Esc after SECONDS and
//       prints how long the window took from Esc to the "search aborted" box, and the longest
//       stretch in which it handled no event.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main_window.h"
#include "data/settings_rules.h"
#include "scripted_dialogs.h"

namespace {

using namespace velmora;

using bench::ScriptedDialogs;

// The longest gap between two events the window's thread handled.
class GapWatch : public QObject {
  public:
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    bool eventFilter(QObject*, QEvent*) override {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        return false;
    }
};

int Usage() {
    std::fprintf(stderr,
                 "usage: velmora_window_bench open FILE | show FILE SECONDS WIDTH HEIGHT [OPTION] "
                 "[graph=ITEM] "
                 "| abort FILE SECONDS [THREADS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 3) return Usage();
    const bool abortRun = std::strcmp(argv[1], "abort") == 0;
    const bool showRun = std::strcmp(argv[1], "show") == 0;
    if (!abortRun && !showRun && std::strcmp(argv[1], "open") != 0) return Usage();
    if ((abortRun && argc < 4) || (showRun && argc < 6)) return Usage();
    const double seconds = abortRun ? std::atof(argv[3]) : 0;
    const int threads = abortRun && argc > 4 ? std::atoi(argv[4]) : 0;

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    dialogs.file = QString::fromLocal8Bit(argv[2]);
    Session session;
    MainWindow window(session, SettingsStore(dir.filePath("store.ini")), dialogs);
    if (threads > 0) session.Settings.ThreadCount = threads;
    ImportDialogHooks hooks;
    hooks.inputData = [](const std::string&, const Worksheet& sheet, const ListChoices*) {
        InputDataResult r;
        const int32_t columns = sheet.LastUsedCol() + 1;
        r.xChecked.assign(static_cast<size_t>(std::max(columns, 1)), 1);
        r.xChecked[0] = 0;
        r.yIndex = 0;
        r.testChecked = false;
        return std::optional<InputDataResult>(r);
    };
    window.SetImportHooks(hooks);
    if (showRun)
        window.resize(std::atoi(argv[4]), std::atoi(argv[5]));
    else
        window.resize(1600, 1000);
    window.show();

    QElapsedTimer clock;
    clock.start();
    window.Control<QToolButton>("OpenBtn")->click();
    std::printf("open and first refresh: %.0f ms\n", static_cast<double>(clock.elapsed()));
    if (showRun) {
        int graphItem = -1;
        if (argc > 6 && std::strncmp(argv[argc - 1], "graph=", 6) == 0)
            graphItem = std::atoi(argv[--argc] + 6);
        if (argc > 6) {
            SetSearchOption(session.Settings, std::atoi(argv[6]));
            clock.restart();
            window.Control<QAction>("FindI")->trigger();
            std::printf("search: %.1f s\n", static_cast<double>(clock.elapsed()) / 1000);
        }
        if (auto* list = window.Control<QComboBox>("RadioGroup11"); list && graphItem >= 0) {
            list->setCurrentIndex(graphItem);
            emit list->activated(graphItem);
        }
        // exit, not quit: quit would first ask the window to close, and closing asks first.
        QTimer::singleShot(static_cast<int>(std::atof(argv[3]) * 1000), &app,
                           [] { QCoreApplication::exit(0); });
        return QApplication::exec();
    }
    if (!abortRun) return 0;

    GapWatch gaps;
    qint64 escAt = -1, answeredAt = -1;
    dialogs.onInformation = [&](const QString& text) {
        if (answeredAt < 0) answeredAt = clock.elapsed();
        std::printf("box: %s\n", qPrintable(text));
    };
    QTimer::singleShot(static_cast<int>(seconds * 1000), &window, [&] {
        escAt = clock.elapsed();
        gaps.clock.start();
        app.installEventFilter(&gaps);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
    });
    clock.restart();
    window.Control<QToolButton>("FindBtn")->click();
    app.removeEventFilter(&gaps);
    if (escAt < 0 || answeredAt < 0) {
        std::printf("the search ended before Esc (after %.1f s)\n",
                    static_cast<double>(clock.elapsed()) / 1000);
        return 0;
    }
    std::printf("Esc to the box: %lld ms; longest time without an event: %lld ms\n",
                answeredAt - escAt, gaps.longest);
    return 0;
}
