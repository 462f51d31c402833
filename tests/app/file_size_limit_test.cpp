// A process may be given a file-size limit (ulimit -f). The window, started as the program starts,
// meets a write past it as it meets a full disk: the save says so, the old file stays, nothing
// is left beside it, and the session goes on and saves once there is room.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "app/application.h"
#include "app/main_window.h"
#include "search/project_file.h"
#include "window_fixture.h"
#include "written_files.h"

using namespace velmora;
using namespace velmora::testing;

class FileSizeLimitTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    QStringList Entries() const {
        return QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString LastError() const { return dialogs_.Last("error"); }

  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

    void writesPastTheLimitFailAsOnAFullDisk() {
        StartWindow();
        OpenTwelveRows();
        session_->Settings.OptWriteLog = true;
        const QString log = QString::fromStdString(session_->App.LogFileName);
        QVERIFY(!log.isEmpty());

        // A function file, loaded once before the limit: the log holds its header and a line.
        const QString eq = dir_->filePath("eq.mf0");
        dialogs_.fileAnswers.push_back(Chosen(eq, 1));
        window_->Control<QToolButton>("SpeedButton8")->click();
        auto loadFunction = [&] {
            dialogs_.fileAnswers.push_back(Chosen(eq, 1));
            dialogs_.questionAnswers.push_back(0);  // Yes, add it
            window_->Control<QToolButton>("SpeedButton9")->click();
        };
        loadFunction();
        QCOMPARE(session_->List.ModelCount, 2);
        const QByteArray logBefore = Slurp(log);
        QCOMPARE(logBefore.count('\n'), 2);

        const QString project = WriteFile("big.vmr", "old");
        const QString image = WriteFile("graph.bmp", "old");
        const QString title = window_->windowTitle();
        const QStringList entries = Entries();
        const int errors = dialogs_.Count("error");
        const auto limit = static_cast<rlim_t>(logBefore.size() + 100);
        QVERIFY(ProjectFileText(*session_).size() > limit);
        {
            FileSizeLimit lowered(limit);
            QVERIFY(lowered.Set());

            dialogs_.fileAnswers.push_back(Chosen(project, 1));
            window_->Control<QAction>("SaveAsI")->trigger();
            QCOMPARE(dialogs_.Count("error"), errors + 1);
            QVERIFY2(LastError().contains("could not be saved") &&
                         LastError().contains("File too large"),
                     qPrintable(LastError()));

            dialogs_.fileAnswers.push_back(Chosen(image, 1));
            window_->Control<QToolButton>("SpeedButton7")->click();
            QCOMPARE(dialogs_.Count("error"), errors + 2);
            QVERIFY(LastError().contains("graph.bmp"));

            // The model is listed; its log line, past the limit, is taken back whole.
            loadFunction();
            QCOMPARE(session_->List.ModelCount, 3);
            QCOMPARE(dialogs_.Count("error"), errors + 2);
        }
        QCOMPARE(Slurp(project), QByteArray("old"));
        QCOMPARE(Slurp(image), QByteArray("old"));
        QCOMPARE(Slurp(log), logBefore);
        QCOMPARE(Entries(), entries);
        QCOMPARE(window_->windowTitle(), title);
        QVERIFY(session_->App.CurrentFileName != project.toStdString());

        // With room again the log takes the next line, the same session saves, and the project
        // opens.
        loadFunction();
        QCOMPARE(Slurp(log).count('\n'), 3);
        QVERIFY(Slurp(log).startsWith(logBefore));
        dialogs_.fileAnswers.push_back(Chosen(project, 1));
        window_->Control<QAction>("SaveAsI")->trigger();
        QCOMPARE(dialogs_.Count("error"), errors + 2);
        QCOMPARE(Slurp(project), QByteArray::fromStdString(ProjectFileText(*session_)));
        OpenThroughToolbar(project);
        QCOMPARE(dialogs_.Count("error"), errors + 2);
        QCOMPARE(session_->List.ModelCount, 4);
    }
};

int main(int argc, char** argv) {
    Application app(argc, argv);
    FileSizeLimitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "file_size_limit_test.moc"
