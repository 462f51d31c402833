// The main window on a user's data file, for the figures a benchmark cannot give headlessly:
//
//   QT_QPA_PLATFORM=offscreen velmora_window_bench open FILE
//       opens FILE (Y = first column, every other column a predictor, no test set) and prints
//       the time to the first refresh; run under /usr/bin/time -v for the peak memory.
//   velmora_window_bench show FILE SECONDS WIDTH HEIGHT [OPTION] [graph=ITEM] [data]
//       opens FILE as above in a window of that size and keeps it on screen for SECONDS (for a
//       screenshot under Xvfb, e.g. with `import -window root`); with OPTION (0..5) it first runs
//       the Randomly Iterated search with that family, so the window shows a search's end; with
//       graph=ITEM the chart shows that item of the graph-type list; with data the Data window
//       is shown over it. FILE may list several files joined by commas (a.csv,b.vmr): they are
//       opened in turn, and the window shows the last.
//   QT_QPA_PLATFORM=offscreen velmora_window_bench functions FILE FUNCTIONFILE TIMES OUT.vmr
//           [log]
//       opens FILE as above, loads FUNCTIONFILE TIMES times (answering Yes), saves the session
//       as OUT.vmr and opens that again, printing the time of each step and the models listed;
//       with log, "write logs" is on, so every model added also goes to the model log beside
//       FILE (its name is printed).
//   QT_QPA_PLATFORM=offscreen velmora_window_bench abort FILE SECONDS [THREADS] [STRATEGY]
//       opens FILE as above, starts the search STRATEGY (iterated, the default, random or
//       advanced), presses Esc after SECONDS and prints how long the window took from the press
//       to the "search aborted" box (the Random search shows none: to its return to idle), when
//       it first handled events after the start, and the longest stretch between the start and
//       that end in which it handled none.
#include <QAbstractButton>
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
#include <memory>

#include "app/main_window.h"
#include "data/process_start.h"
#include "data/settings_rules.h"
#include "scripted_dialogs.h"
#include "ui/data/data_window.h"

namespace {

using namespace velmora;

using bench::ScriptedDialogs;

// The window's thread handles events only where the search lets it, and a timer fires only
// then: the gaps between its firings are the stretches in which the window was frozen.
class GapWatch {
  public:
    explicit GapWatch(const QElapsedTimer& clock) : clock_(clock) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Mark(); });
    }
    void Start() {
        start_ = last_ = clock_.elapsed();
        timer_.start();
    }
    void Mark() {
        if (!timer_.isActive()) return;
        const qint64 now = clock_.elapsed();
        if (first_ < 0) first_ = now - start_;
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    // The end of the measured stretch counts as a handling of events.
    void Stop() {
        Mark();
        timer_.stop();
    }
    qint64 First() const { return first_; }
    qint64 Longest() const { return longest_; }

  private:
    const QElapsedTimer& clock_;
    QTimer timer_;
    qint64 start_ = 0, last_ = 0, first_ = -1, longest_ = 0;
};

struct Strategy {
    const char* name;
    const char* button;
};
constexpr Strategy kStrategies[] = {
    {"iterated", "FindBtn"}, {"random", "FindBtn2"}, {"advanced", "FindBtn3"}};

int Usage() {
    std::fprintf(stderr,
                 "usage: velmora_window_bench open FILE | show FILE SECONDS WIDTH HEIGHT [OPTION] "
                 "[graph=ITEM] [data] "
                 "| functions FILE FUNCTIONFILE TIMES OUT.vmr [log] "
                 "| abort FILE SECONDS [THREADS] [iterated|random|advanced]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 3) return Usage();
    const bool abortRun = std::strcmp(argv[1], "abort") == 0;
    const bool showRun = std::strcmp(argv[1], "show") == 0;
    const bool functionsRun = std::strcmp(argv[1], "functions") == 0;
    if (!abortRun && !showRun && !functionsRun && std::strcmp(argv[1], "open") != 0)
        return Usage();
    if ((abortRun && argc < 4) || (showRun && argc < 6) || (functionsRun && argc < 6))
        return Usage();
    const double seconds = abortRun ? std::atof(argv[3]) : 0;
    const int threads = abortRun && argc > 4 ? std::atoi(argv[4]) : 0;
    const Strategy* strategy = &kStrategies[0];
    if (abortRun && argc > 5) {
        strategy = nullptr;
        for (const Strategy& s : kStrategies)
            if (std::strcmp(argv[5], s.name) == 0) strategy = &s;
        if (!strategy) return Usage();
    }

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    const QString fileArg = QString::fromLocal8Bit(argv[2]);
    const QStringList files =
        showRun ? fileArg.split(',', Qt::SkipEmptyParts) : QStringList{fileArg};
    if (files.isEmpty()) return Usage();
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
    for (const QString& file : files) {
        dialogs.file = file;
        clock.start();
        window.Control<QToolButton>("OpenBtn")->click();
        std::printf("open and first refresh: %.0f ms\n", static_cast<double>(clock.elapsed()));
    }
    if (showRun) {
        const bool dataWindow = argc > 6 && std::strcmp(argv[argc - 1], "data") == 0;
        if (dataWindow) --argc;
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
        std::unique_ptr<DataWindow> data;
        if (dataWindow) {
            data = std::make_unique<DataWindow>(session, dialogs, &window);
            data->show();
        }
        // exit, not quit: quit would first ask the window to close, and closing asks first.
        QTimer::singleShot(static_cast<int>(std::atof(argv[3]) * 1000), &app,
                           [] { QCoreApplication::exit(0); });
        return QApplication::exec();
    }
    if (functionsRun) {
        const int times = std::atoi(argv[4]);
        if (argc > 6 && std::strcmp(argv[6], "log") == 0) {
            // The import named the log; the setting decides whether anything goes to it.
            session.Settings.OptWriteLog = true;
            std::printf("model log: %s\n", session.App.LogFileName.c_str());
        } else if (argc > 6) {
            return Usage();
        }
        for (int i = 1; i <= times; ++i) {
            dialogs.file = QString::fromLocal8Bit(argv[3]);
            dialogs.opensLeft = 1;  // a refused file brings the dialog back: cancel it then
            dialogs.answer = 0;     // "Yes"
            const int32_t before = session.List.ModelCount;
            clock.restart();
            window.Control<QAbstractButton>("SpeedButton9")->click();
            std::printf("load %d: %.0f ms, %s\n", i, static_cast<double>(clock.elapsed()),
                        session.List.ModelCount > before ? "added" : "not added");
        }
        dialogs.opensLeft = -1;
        dialogs.answer = -1;
        dialogs.saveFile = QString::fromLocal8Bit(argv[5]);
        clock.restart();
        window.Control<QAction>("SaveAsI")->trigger();
        std::printf("save: %.0f ms\n", static_cast<double>(clock.elapsed()));
        dialogs.saveFile.clear();
        dialogs.file = QString::fromLocal8Bit(argv[5]);
        const int errors = dialogs.errors;
        clock.restart();
        window.Control<QToolButton>("OpenBtn")->click();
        std::printf("open again: %.0f ms, %s, %d models listed\n",
                    static_cast<double>(clock.elapsed()),
                    dialogs.errors > errors ? "refused" : "opened", session.List.ModelCount);
        return 0;
    }
    if (!abortRun) return 0;

    // The press is due SECONDS after the start; the window sees it when it next handles
    // events, which is part of what is measured.
    const auto escDue = static_cast<qint64>(seconds * 1000);
    bool escSent = false;
    qint64 answeredAt = -1;
    GapWatch gaps(clock);
    dialogs.onInformation = [&](const QString& text) {
        if (answeredAt < 0) {
            answeredAt = clock.elapsed();
            gaps.Stop();
        }
        std::printf("box: %s\n", qPrintable(text));
    };
    // A precise timer: a coarse one may fire up to 5 % (150 ms at 3 s) early or late, which
    // would be counted as the window's delay or hide it.
    QTimer::singleShot(static_cast<int>(escDue), Qt::PreciseTimer, &window, [&] {
        escSent = true;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
    });
    clock.restart();
    gaps.Start();
    window.Control<QToolButton>(strategy->button)->click();
    const qint64 endedAt = clock.elapsed();
    gaps.Stop();
    std::printf("strategy: %s\n", strategy->name);
    if (!escSent) {
        std::printf("the search ended before Esc (after %.1f s)\n",
                    static_cast<double>(endedAt) / 1000);
        return 0;
    }
    // The Random search ends without a box: its end is the return to idle.
    const qint64 answer = answeredAt >= 0 ? answeredAt : endedAt;
    std::printf("esc_to_%s_ms: %lld\nfirst_events_ms: %lld\nmax_event_gap_ms: %lld\n",
                answeredAt >= 0 ? "box" : "idle", answer - escDue, gaps.First(), gaps.Longest());
    return 0;
}
