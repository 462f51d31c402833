/*
 * Tests the settings store, which keeps a Session's analysis options, window bounds, recent files,
 * last file, user formulas and panel layout in one INI file through QSettings. Each test gets its
 * own temporary folder from init, writes a store by hand or through a save, then reads it back
 * with LoadLayoutSettings, LoadSettings and LoadUserFunctions and compares the result with the
 * defaults or the saved values. Scramble and SetProgramValues move every covered value away from
 * its default, so a load that leaves a value untouched is caught, and Kept turns everything the
 * store keeps into one string so two stores can be compared in a single check. The later tests
 * drive saves through odd INI content, file-size limits, symbolic links, leftover work files, a
 * FIFO and a damaged file. In each case a save must either replace the file whole or throw
 * UserError and leave the file as it was.
 */
#include "app/settings_store.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <iterator>
#include <map>
#include <memory>

#include "../support/gone_process.h"
#include "app/cpu_info.h"
#include "app/web_pages.h"
#include "data/atomic_file.h"
#include "data/errors.h"
#include "data/process_start.h"
#include "ui/common/app_info.h"
#include "written_files.h"

using namespace velmora;

namespace {

// The formulas the tests expect in user slots 6 through 10 whenever the store gives none for a
// slot: kBuiltIn[i] belongs to slot 6 + i.
const char* const kBuiltIn[] = {"sin(q)*cos(q)^2+sinh(q)", "q^2*cos(q)+cosh(q)",
                                "(q^3*sin(q)*cos(q)^3+ln(q))+2", "tanh(q)+cot(q)-2",
                                "(1-exp(-q))/(1+exp(-q))"};

// Passed to every load as the design size. On a first run the window bounds become {0, 0, 1001,
// 700}, and the default panel width is 0.6 * 1001 = 600.6, which rounds to 601.
constexpr int kDesignWidth = 1001;
constexpr int kDesignHeight = 700;
// Passed as the height that the default grid height is derived from. Half of 103 is 51.5, and
// rounding halves to even gives 52.
constexpr int kPanel13Height = 103;

// Every value the store covers set away from its default, so a test can tell that loading
// assigned the default rather than left the value alone.
void Scramble(Session& s) {
    s.Settings.Alpha = 0.37;
    s.Settings.TestFraction = 0.61f;
    s.Settings.SearchOption = 3;
    s.Settings.LogLinear = true;
    s.Settings.TestSetMode = true;
    s.Settings.TestRandom = false;
    s.Settings.OptComputeVIF = false;
    s.Settings.OptWriteLog = true;
    s.Settings.AddCombinations = true;
    s.Settings.FirstPhaseSeconds = 99;
    s.Settings.SecondPhaseAlgorithm = 7;
    s.Settings.OptVIFLimit = true;
    s.Settings.VIFLimit = 42.0f;
    s.Settings.ThreadCount = 77;
    s.Settings.MinCoefIndex = 8;
    // MinCoefValue has no key of its own: the tests expect every load to derive it from
    // MinCoefIndex. An unrelated number here therefore shows whether that derivation ran.
    s.Settings.MinCoefValue = 123;
    s.Settings.PowerOnlyCodeLimit = 5;
    s.App.RecentCount = 5;
    s.App.LastFile = "/stale/last.csv";
    s.App.MainWindowState = 3;
    s.App.MainWindowBounds = {1, 2, 3, 4};
    // Above the default top of 10, so a load that assigns the default visibly lowers it.
    s.UserFunctions.UserFuncTop = 17;
}

// Returns user formula slot i as a copy. The caller keeps i within the slots the session holds.
std::string Slot(const Session& s, int i) { return s.UserFunctions.UserFuncs[size_t(i)]; }

// A session whose every stored value is in range and away from its default.
void SetProgramValues(Session& a, int variant = 0) {
    // The variant shifts FirstPhaseSeconds and the texts of slots 6 to 8, so two saves of the same
    // store differ. With variant 1, FirstPhaseSeconds is 121 and slot 6 holds "q*7".
    a.Settings.Alpha = 0.02;
    // Four decimals, because the store writes this value with four places ("0.2000" for 0.2) and
    // 0.1234 must survive the text unchanged. Alpha 0.02 fits the two places used for alfa.
    a.Settings.TestFraction = 0.1234f;
    a.Settings.SearchOption = 6;
    a.Settings.LogLinear = true;
    a.Settings.TestSetMode = true;
    a.Settings.TestRandom = false;
    a.Settings.OptComputeVIF = false;
    a.Settings.OptWriteLog = true;
    a.Settings.AddCombinations = true;
    a.Settings.FirstPhaseSeconds = 120 + variant;
    a.Settings.SecondPhaseAlgorithm = 2;
    a.Settings.OptVIFLimit = true;
    a.Settings.VIFLimit = 7.25f;
    a.Settings.ThreadCount = 6;
    // Index 9 is the highest a load keeps. The tests pair index 2 with 1e-3, index 4 with 1e-5 and
    // index 9 with 1e-10.
    a.Settings.MinCoefIndex = 9;
    a.Settings.PowerOnlyCodeLimit = 5;
    a.App.MainWindowState = 0;
    // A negative left edge is a legal stored value: the filled-store test reads okno_left=-8 back
    // as -8.
    a.App.MainWindowBounds = {-20, 15, 1280, 900};
    a.App.RecentCount = 3;
    // Commas, at signs, equals signs, semicolons, quotes, backslashes and non-ASCII letters are
    // all characters QSettings quotes or escapes, so these paths check that text goes through
    // unchanged.
    a.App.RecentFiles[0] = "/home/u/a, @b.csv";
    a.App.RecentFiles[1] = "@at start.vmr";
    a.App.RecentFiles[2] = "/home/zażółć/x=y;z \"q\" \\.csv";
    a.App.LastFile = a.App.RecentFiles[0];
    // Slots 0 to 5 hold fixed powers of q and are never stored, so only slots 6 up to the top are
    // set.
    a.UserFunctions.UserFuncTop = 8;
    for (int i = 6; i <= 8; ++i)
        a.UserFunctions.UserFuncs[size_t(i)] = "q*" + std::to_string(i + variant);
}

// Every value the store keeps for the program, as one text to compare.
QString Kept(const Session& s, const LayoutSettings& l) {
    // Leaves out MinCoefValue, because it is derived, and fromStore, because it says where the
    // layout came from rather than being a stored value. Only the first RecentCount files and
    // slots 6 to UserFuncTop count, which is also all that a load reads back.
    QStringList v;
    v << QString::number(s.Settings.Alpha) << QString::number(s.Settings.TestFraction)
      << QString::number(s.Settings.SearchOption) << QString::number(s.Settings.LogLinear)
      << QString::number(s.Settings.TestSetMode) << QString::number(s.Settings.TestRandom)
      << QString::number(s.Settings.OptComputeVIF) << QString::number(s.Settings.OptWriteLog)
      << QString::number(s.Settings.AddCombinations)
      << QString::number(s.Settings.FirstPhaseSeconds)
      << QString::number(s.Settings.SecondPhaseAlgorithm) << QString::number(s.Settings.OptVIFLimit)
      << QString::number(s.Settings.VIFLimit) << QString::number(s.Settings.ThreadCount)
      << QString::number(s.Settings.MinCoefIndex) << QString::number(s.Settings.PowerOnlyCodeLimit)
      << QString::number(s.App.MainWindowState) << QString::number(l.panelWidth)
      << QString::number(l.stringGrid2Height) << QString::fromStdString(s.App.LastFile)
      << QString::number(s.App.RecentCount);
    // The four bounds appear in the order left, top, width, height, matching the okno_ keys.
    for (int b : s.App.MainWindowBounds) v << QString::number(b);
    for (int i = 0; i < s.App.RecentCount; ++i)
        v << QString::fromStdString(s.App.RecentFiles[size_t(i)]);
    v << QString::number(s.UserFunctions.UserFuncTop);
    for (int i = 6; i <= s.UserFunctions.UserFuncTop; ++i) v << QString::fromStdString(Slot(s, i));
    // Joined into one text so that a single QCOMPARE prints both stores whole whenever any value
    // differs.
    return v.join(QLatin1Char('|'));
}

// Everything in `dir`, hidden entries included.
QStringList Entries(const QString& dir) {
    // Hidden entries are included because the store's temporary and work files have names starting
    // with a dot. A save that leaves one behind then shows up here.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

// One line of the characters that QSettings reads otherwise than it writes them: its quoting,
// list, escape and type marks, NUL and bytes that are not UTF-8. The same seed, the same line.
QByteArray OddLine(uint32_t seed) {
    // A piece is picked by index. One extra index past the end of this table stands for NUL, which
    // no C string literal in the table can carry.
    static const char* const pieces[] = {
        ",", "@", "\\",        "\"",          "%",    "=",    ";",    "[",  "]",   "a",  " ",
        "b", ")", "@Variant(", "@ByteArray(", "\xdc", "\xff", "\xc3", "\n", "\\x", "@@", "\t"};
    // Spreads neighbouring seeds apart before the first step. Unsigned arithmetic wraps modulo
    // 2^32, so the same seed always gives the same sequence.
    uint32_t x = seed * 2654435761u + 12345u;
    // Each call advances the state with a multiply-add and returns bits 16 to 30 of it, a number
    // from 0 to 32767.
    auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7fff; };
    QByteArray line;
    // Lines are 1 to 10 pieces long.
    const uint32_t count = 1 + next() % 10;
    for (uint32_t i = 0; i < count; ++i) {
        // There are 22 pieces, so pick runs from 0 to 22, and 22 means a NUL byte.
        const uint32_t pick = next() % (std::size(pieces) + 1);
        // Appending the char '\0' adds a real NUL byte. Appending it as a C string would add
        // nothing.
        if (pick == std::size(pieces))
            line += '\0';
        else
            line += pieces[pick];
    }
    return line;
}

}  // namespace

// A Qt Test class. Each private slot is one test, and init and cleanup run around every one of
// them. Rows declared in a slot ending in _data feed the slot of the same name without that
// ending.
class SettingsStoreTest : public QObject {
    Q_OBJECT

  private:
    // A pointer rather than a member object, so init can make a new folder for each test and some
    // tests can swap in a folder under /dev/shm. Resetting it removes the folder together with
    // everything in it.
    std::unique_ptr<QTemporaryDir> dir_;

    // A fresh folder per test: QSettings caches files by path within the process.
    QString StorePath() const { return dir_->filePath(QStringLiteral("Velmora 8.conf")); }

    // A store file as an earlier run (or a hand edit) left it.
    void WriteStore(const QString& path, const QByteArray& ini) {
        // Truncate makes a second write to the same path replace the earlier contents. The bytes
        // go in exactly as given, NUL bytes and non-UTF-8 bytes included.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini);
    }

    // Reads through QSettings rather than the raw file, so the result is the stored text after
    // QSettings' own unquoting. The tests use it to check the exact number patterns a save writes.
    QString RawValue(const QString& path, const QString& key) {
        return QSettings(path, QSettings::IniFormat).value(key).toString();
    }

    // LoadLayoutSettings is the load that reads Last_File (see pathsOfAnotherTypeReadEmpty), so it
    // runs first. The tests show LoadSettings keeping LastFile when the file group has any key and
    // clearing it when the group has none.
    void LoadAll(const SettingsStore& store, Session& s, LayoutSettings* layout = nullptr) {
        const LayoutSettings l = store.LoadLayoutSettings(s, kDesignWidth, kPanel13Height);
        if (layout) *layout = l;
        store.LoadSettings(s, kDesignWidth, kDesignHeight);
        store.LoadUserFunctions(s);
    }

  private slots:
    void init() {
        // A new folder for every test: QSettings caches what it read of a file by its path, so
        // reusing a path would let one test see another test's store.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    // Deletes the folder along with every store and work file a test left in it.
    void cleanup() { dir_.reset(); }

    // Only the ending and absoluteness are checked, since the folder in front depends on the
    // user's environment.
    void defaultPathIsNamedAfterTheTitle() {
        QVERIFY(SettingsStore::DefaultPath().endsWith(QStringLiteral("/Velmora/Velmora 8.conf")));
        QVERIFY(QDir::isAbsolutePath(SettingsStore::DefaultPath()));
    }

    // No store file exists. Every load must assign its default over the scrambled values, and
    // reading must not create the file.
    void firstRunGivesEveryDefault() {
        const SettingsStore store(StorePath());
        Session s;
        Scramble(s);
        LayoutSettings layout;
        LoadAll(store, s, &layout);

        QCOMPARE(s.Settings.Alpha, 0.05);
        QCOMPARE(s.Settings.TestFraction, 0.25f);
        QCOMPARE(s.Settings.SearchOption, 0);
        QCOMPARE(s.Settings.LogLinear, false);
        QCOMPARE(s.Settings.TestSetMode, false);
        QCOMPARE(s.Settings.TestRandom, true);
        QCOMPARE(s.Settings.OptComputeVIF, true);
        QCOMPARE(s.Settings.OptWriteLog, false);
        QCOMPARE(s.Settings.AddCombinations, false);
        QCOMPARE(s.Settings.FirstPhaseSeconds, 15);
        QCOMPARE(s.Settings.SecondPhaseAlgorithm, 1);
        QCOMPARE(s.App.RecentCount, 0);
        QCOMPARE(s.Settings.OptVIFLimit, false);
        QCOMPARE(s.Settings.VIFLimit, 5.0f);
        // The default thread count follows the machine's processor count.
        QCOMPARE(s.Settings.ThreadCount, GetProcessorCount());
        QCOMPARE(s.Settings.MinCoefIndex, 4);
        QCOMPARE(s.Settings.MinCoefValue, 1e-5);
        // On a first run the window bounds take the design size, placed at the origin.
        QCOMPARE(s.App.MainWindowState, 1);
        QCOMPARE(s.App.MainWindowBounds[0], 0);
        QCOMPARE(s.App.MainWindowBounds[1], 0);
        QCOMPARE(s.App.MainWindowBounds[2], kDesignWidth);
        QCOMPARE(s.App.MainWindowBounds[3], kDesignHeight);
        QCOMPARE(s.Settings.PowerOnlyCodeLimit, -1);
        QVERIFY(s.App.LastFile.empty());
        // 10 is the default top: slots 0 to 5 hold the fixed powers and slots 6 to 10 hold the
        // built-in formulas.
        QCOMPARE(s.UserFunctions.UserFuncTop, 10);
        const char* const fixed[] = {"q", "q^2", "q^3", "q^4", "q^5", "q^6"};
        for (int i = 0; i < 6; ++i) QCOMPARE(Slot(s, i), std::string(fixed[i]));
        for (int i = 0; i < 5; ++i) QCOMPARE(Slot(s, 6 + i), std::string(kBuiltIn[i]));

        // No layout keys were read, so fromStore is false and both sizes come from the formulas
        // worked through at the constants above.
        QVERIFY(!layout.fromStore);
        QCOMPARE(layout.panelWidth, 601);        // 0.6 * 1001 = 600.6
        QCOMPARE(layout.stringGrid2Height, 52);  // 51.5 to the even neighbour
        QVERIFY2(!QFile::exists(StorePath()), "reading must not create the store");
    }

    // Panel=abc cannot be read as a number, so both sizes are computed, but fromStore is still
    // true because a store was there. With 1000 and 101: 0.6 * 1000 = 600, and 101 / 2 = 50.5
    // rounds to the even 50. With 5 and 7: 0.6 * 5 = 3, and 3.5 rounds to the even 4.
    void layoutDefaultsRoundHalvesToEven() {
        const SettingsStore store(StorePath());
        WriteStore(StorePath(), "[Software]\nVelmora\\8\\file\\Panel=abc\n");
        Session s;
        LayoutSettings l = store.LoadLayoutSettings(s, 1000, 101);
        QVERIFY(l.fromStore);
        QCOMPARE(l.panelWidth, 600);
        QCOMPARE(l.stringGrid2Height, 50);  // 50.5
        l = store.LoadLayoutSettings(s, 5, 7);
        QCOMPARE(l.panelWidth, 3);
        QCOMPARE(l.stringGrid2Height, 4);  // 3.5
    }

    void filledStoreGivesStoredValues() {
        // Plik3 lies beyond ilosc=2, so it is not read. funkcja_user2 names a fixed slot and is
        // ignored. The quoted "min(q, 2)" reads as one string rather than as a list of two.
        WriteStore(StorePath(),
                   "[Software]\n"
                   "Velmora\\8\\file\\alfa=0.01\n"
                   "Velmora\\8\\file\\Test_procent=0.3000\n"
                   "Velmora\\8\\file\\dokladnosc=6\n"
                   "Velmora\\8\\file\\loglin=1\n"
                   "Velmora\\8\\file\\Test_check=1\n"
                   "Velmora\\8\\file\\Test_Random=0\n"
                   "Velmora\\8\\file\\VIF_check=0\n"
                   "Velmora\\8\\file\\Logs_Check=1\n"
                   "Velmora\\8\\file\\Add_open=1\n"
                   "Velmora\\8\\file\\l_sek=40\n"
                   "Velmora\\8\\file\\Search_Type=2\n"
                   "Velmora\\8\\file\\ilosc=2\n"
                   "Velmora\\8\\file\\Plik1=/data/b.csv\n"
                   "Velmora\\8\\file\\Plik2=/data/a.vmr\n"
                   "Velmora\\8\\file\\Plik3=/data/not-counted.csv\n"
                   "Velmora\\8\\file\\VIF_Search=1\n"
                   "Velmora\\8\\file\\VIF_Value=12.50\n"
                   "Velmora\\8\\file\\threadcount=3\n"
                   "Velmora\\8\\file\\ZeroB_Index=2\n"
                   "Velmora\\8\\file\\state=0\n"
                   "Velmora\\8\\file\\okno_left=-8\n"
                   "Velmora\\8\\file\\okno_top=30\n"
                   "Velmora\\8\\file\\okno_width=1200\n"
                   "Velmora\\8\\file\\okno_height=800\n"
                   "Velmora\\8\\file\\zakres_search=2\n"
                   "Velmora\\8\\file\\Last_File=/data/b.csv\n"
                   "Velmora\\8\\file\\Panel=640\n"
                   "Velmora\\8\\file\\StringGrid2.Height=333\n"
                   "Velmora\\8\\functions\\liczba_user=7\n"
                   "Velmora\\8\\functions\\funkcja_user6=q+1\n"
                   "Velmora\\8\\functions\\funkcja_user7=\"min(q, 2)\"\n"
                   "Velmora\\8\\functions\\funkcja_user2=ignored\n");
        const SettingsStore store(StorePath());
        Session s;
        LayoutSettings layout;
        LoadAll(store, s, &layout);

        QCOMPARE(s.Settings.Alpha, 0.01);
        QCOMPARE(s.Settings.TestFraction, 0.3f);
        QCOMPARE(s.Settings.SearchOption, 6);
        QCOMPARE(s.Settings.LogLinear, true);
        QCOMPARE(s.Settings.TestSetMode, true);
        QCOMPARE(s.Settings.TestRandom, false);
        QCOMPARE(s.Settings.OptComputeVIF, false);
        QCOMPARE(s.Settings.OptWriteLog, true);
        QCOMPARE(s.Settings.AddCombinations, true);
        QCOMPARE(s.Settings.FirstPhaseSeconds, 40);
        QCOMPARE(s.Settings.SecondPhaseAlgorithm, 2);
        QCOMPARE(s.App.RecentCount, 2);
        QCOMPARE(s.App.RecentFiles[0], std::string("/data/b.csv"));
        QCOMPARE(s.App.RecentFiles[1], std::string("/data/a.vmr"));
        // Only the first ilosc paths are read, so the third stays empty even though Plik3 is in
        // the file.
        QVERIFY(s.App.RecentFiles[2].empty());
        QCOMPARE(s.Settings.OptVIFLimit, true);
        QCOMPARE(s.Settings.VIFLimit, 12.5f);
        QCOMPARE(s.Settings.ThreadCount, 3);
        QCOMPARE(s.Settings.MinCoefIndex, 2);
        // Derived from ZeroB_Index=2, not stored.
        QCOMPARE(s.Settings.MinCoefValue, 1e-3);
        QCOMPARE(s.App.MainWindowState, 0);
        QCOMPARE(s.App.MainWindowBounds[0], -8);
        QCOMPARE(s.App.MainWindowBounds[1], 30);
        QCOMPARE(s.App.MainWindowBounds[2], 1200);
        QCOMPARE(s.App.MainWindowBounds[3], 800);
        QCOMPARE(s.Settings.PowerOnlyCodeLimit, 2);
        QCOMPARE(s.App.LastFile, std::string("/data/b.csv"));
        QVERIFY(layout.fromStore);
        QCOMPARE(layout.panelWidth, 640);
        QCOMPARE(layout.stringGrid2Height, 333);
        QCOMPARE(s.UserFunctions.UserFuncTop, 7);
        // A fixed slot keeps its power of q whatever the store holds for it.
        QCOMPARE(Slot(s, 2), std::string("q^3"));
        QCOMPARE(Slot(s, 6), std::string("q+1"));
        QCOMPARE(Slot(s, 7), std::string("min(q, 2)"));
        // Slots 8 to 10 have no stored text, so they get the built-ins, even slot 10, which lies
        // above the stored top of 7.
        QCOMPARE(Slot(s, 8), std::string(kBuiltIn[2]));
        QCOMPARE(Slot(s, 10), std::string(kBuiltIn[4]));
    }

    // The same round trip is run with each decimal separator the session may use for number texts.
    void roundTripKeepsEveryValue_data() {
        QTest::addColumn<char>("sep");
        QTest::newRow("decimal point") << '.';
        QTest::newRow("decimal comma") << ',';
    }
    void roundTripKeepsEveryValue() {
        QFETCH(char, sep);
        // A folder that does not exist yet, as on the very first close.
        const QString path = dir_->filePath(QStringLiteral("config/Velmora/Velmora 8.conf"));
        const SettingsStore store(path);
        Session a;
        a.App.DecimalSep = sep;
        SetProgramValues(a);
        // 11 is the largest recent-file count a load keeps: a stored 40 reads as 11.
        a.App.RecentCount = 11;
        for (int i = 0; i < 11; ++i)
            a.App.RecentFiles[size_t(i)] = "/home/u/dane " + std::to_string(i) + ".csv";
        a.App.RecentFiles[1] = "/home/zażółć/a, b;c=d \"q\" \\x.csv";
        a.App.RecentFiles[2] = "@at start.vmr";
        a.App.LastFile = a.App.RecentFiles[1];
        a.UserFunctions.UserFuncTop = 13;
        for (int i = 6; i <= 13; ++i)
            a.UserFunctions.UserFuncs[size_t(i)] = "q*" + std::to_string(i);
        a.UserFunctions.UserFuncs[9] = "max(q, 1)+sin(q)";
        // An empty formula in a slot above 10 must come back empty. Slots 6 to 10 would get a
        // built-in formula instead.
        a.UserFunctions.UserFuncs[12] = "";
        // The fields are panelWidth, stringGrid2Height and fromStore, in that order, as
        // storedNamesAreExact shows with Panel=10 and StringGrid2.Height=20.
        const LayoutSettings saved{512, 256, true};

        // Three separate saves each rewrite the file, so this order also shows that each save
        // keeps the keys the others wrote.
        store.SaveLayoutSettings(a, saved);
        store.SaveUserFunctions(a);
        store.SaveSettings(a);
        QVERIFY(QFile::exists(path));

        // Once through this process's QSettings cache, once from a copy read as a new run would.
        const QString copy = dir_->filePath(QStringLiteral("copy.conf"));
        QVERIFY(QFile::copy(path, copy));
        for (const QString& p : {path, copy}) {
            Session b;
            b.App.DecimalSep = sep;
            Scramble(b);
            LayoutSettings layout;
            // Scramble ran first, so every value compared below must have been assigned by the
            // load.
            LoadAll(SettingsStore(p), b, &layout);
            QCOMPARE(b.Settings.Alpha, 0.02);
            QCOMPARE(b.Settings.TestFraction, 0.1234f);
            QCOMPARE(b.Settings.SearchOption, 6);
            QCOMPARE(b.Settings.LogLinear, true);
            QCOMPARE(b.Settings.TestSetMode, true);
            QCOMPARE(b.Settings.TestRandom, false);
            QCOMPARE(b.Settings.OptComputeVIF, false);
            QCOMPARE(b.Settings.OptWriteLog, true);
            QCOMPARE(b.Settings.AddCombinations, true);
            QCOMPARE(b.Settings.FirstPhaseSeconds, 120);
            QCOMPARE(b.Settings.SecondPhaseAlgorithm, 2);
            QCOMPARE(b.Settings.OptVIFLimit, true);
            QCOMPARE(b.Settings.VIFLimit, 7.25f);
            QCOMPARE(b.Settings.ThreadCount, 6);
            QCOMPARE(b.Settings.MinCoefIndex, 9);
            // Scramble set 123. Index 9 gives 1e-10.
            QCOMPARE(b.Settings.MinCoefValue, 1e-10);
            QCOMPARE(b.Settings.PowerOnlyCodeLimit, 5);
            QCOMPARE(b.App.MainWindowState, 0);
            QVERIFY(b.App.MainWindowBounds == a.App.MainWindowBounds);
            QCOMPARE(b.App.RecentCount, 11);
            for (int i = 0; i < 11; ++i)
                QCOMPARE(b.App.RecentFiles[size_t(i)], a.App.RecentFiles[size_t(i)]);
            QCOMPARE(b.App.LastFile, a.App.LastFile);
            QCOMPARE(layout.panelWidth, 512);
            QCOMPARE(layout.stringGrid2Height, 256);
            QCOMPARE(b.UserFunctions.UserFuncTop, 13);
            for (int i = 6; i <= 13; ++i)
                if (i != 12) QCOMPARE(Slot(b, i), Slot(a, i));
            QVERIFY(Slot(b, 12).empty());  // above 10: no built-in formula fills it
        }
    }

    // SaveSettings alone writes these 24 keys, with one Plik key per counted recent file. Panel,
    // StringGrid2.Height and Last_File come from SaveLayoutSettings, which is checked further down
    // through the raw text.
    void storedNamesAreExact() {
        const SettingsStore store(StorePath());
        Session s;
        s.App.RecentCount = 2;
        s.App.RecentFiles[0] = "/a.csv";
        s.App.RecentFiles[1] = "/b.csv";
        s.UserFunctions.UserFuncTop = 8;
        store.SaveSettings(s);
        {
            QSettings st(StorePath(), QSettings::IniFormat);
            // QSettings stores the first part of this path as the [Software] section and joins the
            // rest with backslashes, as in the hand-written stores above.
            st.beginGroup(QStringLiteral("Software/Velmora/8/file"));
            const QStringList expected = {
                "alfa",          "Test_procent", "Test_Random", "dokladnosc", "loglin",
                "Test_check",    "VIF_check",    "Logs_Check",  "Add_open",   "ilosc",
                "l_sek",         "Search_Type",  "VIF_Search",  "VIF_Value",  "ZeroB_Index",
                "state",         "okno_left",    "okno_top",    "okno_width", "okno_height",
                "zakres_search", "threadcount",  "Plik1",       "Plik2"};
            const QStringList keys = st.childKeys();
            QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                     QSet<QString>(expected.begin(), expected.end()));
            QCOMPARE(keys.size(), expected.size());
            // Everything the settings save writes lies directly in the file group.
            QVERIFY(st.childGroups().isEmpty());
        }
        store.SaveLayoutSettings(s, LayoutSettings{10, 20, true});
        store.SaveUserFunctions(s);

        QFile f(StorePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith("[Software]\n"));
        // A default Session writes loglin=0, Test_Random=1, threadcount=1 and an empty Last_File.
        // Slots 6 to 8 are written empty because the session's formulas are empty.
        for (const char* line :
             {"Velmora\\8\\file\\StringGrid2.Height=20\n", "Velmora\\8\\file\\Panel=10\n",
              "Velmora\\8\\file\\Last_File=\n", "Velmora\\8\\file\\loglin=0\n",
              "Velmora\\8\\file\\Test_Random=1\n", "Velmora\\8\\file\\threadcount=1\n",
              "Velmora\\8\\functions\\liczba_user=8\n", "Velmora\\8\\functions\\funkcja_user6=\n",
              "Velmora\\8\\functions\\funkcja_user8=\n"})
            QVERIFY2(text.contains(line), line);
        // Slot 5 is fixed and slot 9 lies above the top of 8, so neither is written.
        QVERIFY(!text.contains("funkcja_user5"));
        QVERIFY(!text.contains("funkcja_user9"));
    }

    // alfa and VIF_Value are written with two decimals and Test_procent with four. Alpha 0.001
    // becomes "0.00", which reads as 0. That is outside the range kept for alpha, so the load
    // gives the default 0.05.
    void numberTextsUseTheirPatterns() {
        const SettingsStore store(StorePath());
        Session a;
        a.Settings.Alpha = 0.001;
        a.Settings.TestFraction = 0.2f;
        a.Settings.VIFLimit = 10.0f;
        store.SaveSettings(a);
        QCOMPARE(RawValue(StorePath(), "Software/Velmora/8/file/alfa"), QString("0.00"));
        QCOMPARE(RawValue(StorePath(), "Software/Velmora/8/file/Test_procent"), QString("0.2000"));
        QCOMPARE(RawValue(StorePath(), "Software/Velmora/8/file/VIF_Value"), QString("10.00"));

        Session b;
        store.LoadSettings(b, kDesignWidth, kDesignHeight);
        QCOMPARE(b.Settings.Alpha, 0.05);
        QCOMPARE(b.Settings.TestFraction, 0.2f);
        QCOMPARE(b.Settings.VIFLimit, 10.0f);
    }

    // Zero lies outside the range kept for alpha and for the test fraction, so both read as their
    // defaults.
    void zeroFractionReadsAsDefault() {
        WriteStore(
            StorePath(),
            "[Software]\nVelmora\\8\\file\\alfa=0.00\nVelmora\\8\\file\\Test_procent=0.0000\n");
        Session s;
        SettingsStore(StorePath()).LoadSettings(s, kDesignWidth, kDesignHeight);
        QCOMPARE(s.Settings.Alpha, 0.05);
        QCOMPARE(s.Settings.TestFraction, 0.25f);
    }

    // A store saved with a comma separator reads as unparsable under a point separator, so all
    // three values fall back to defaults rather than to misread numbers.
    void decimalCommaStoreReadWithPointGivesDefaults() {
        const SettingsStore store(StorePath());
        Session a;
        a.App.DecimalSep = ',';
        a.Settings.Alpha = 0.01;
        a.Settings.TestFraction = 0.3f;
        a.Settings.VIFLimit = 7.5f;
        store.SaveSettings(a);
        QCOMPARE(RawValue(StorePath(), "Software/Velmora/8/file/alfa"), QString("0,01"));

        Session b;
        b.App.DecimalSep = '.';
        store.LoadSettings(b, kDesignWidth, kDesignHeight);
        QCOMPARE(b.Settings.Alpha, 0.05);
        QCOMPARE(b.Settings.TestFraction, 0.25f);
        QCOMPARE(b.Settings.VIFLimit, 5.0f);
    }

    // Even with a comma separator the value comes back as a list and not as text, so no number is
    // parsed from it.
    void handWrittenCommaListIsNotANumber() {
        // Unquoted, QSettings reads "0,05" as a list of two strings.
        WriteStore(StorePath(), "[Software]\nVelmora\\8\\file\\alfa=0,01\n");
        Session s;
        s.App.DecimalSep = ',';
        SettingsStore(StorePath()).LoadSettings(s, kDesignWidth, kDesignHeight);
        QCOMPARE(s.Settings.Alpha, 0.05);
    }

    // ilosc=3 with Plik2 missing: slot 1 is assigned empty, clearing the stale path, and the slots
    // on either side are read.
    void recentFileGapStaysEmpty() {
        WriteStore(StorePath(),
                   "[Software]\n"
                   "Velmora\\8\\file\\ilosc=3\n"
                   "Velmora\\8\\file\\Plik1=/one.csv\n"
                   "Velmora\\8\\file\\Plik3=/three.csv\n");
        Session s;
        s.App.RecentFiles[1] = "/stale.csv";
        SettingsStore(StorePath()).LoadSettings(s, kDesignWidth, kDesignHeight);
        QCOMPARE(s.App.RecentCount, 3);
        QCOMPARE(s.App.RecentFiles[0], std::string("/one.csv"));
        QVERIFY(s.App.RecentFiles[1].empty());
        QCOMPARE(s.App.RecentFiles[2], std::string("/three.csv"));
    }

    // Slot 8 is missing and gets its built-in formula. Slot 10 is stored empty and also gets its
    // built-in. Slot 11 is missing and lies above 10, so it is cleared. Slot 12 is read as stored.
    void userFormulaGaps() {
        WriteStore(StorePath(),
                   "[Software]\n"
                   "Velmora\\8\\functions\\liczba_user=12\n"
                   "Velmora\\8\\functions\\funkcja_user6=q+6\n"
                   "Velmora\\8\\functions\\funkcja_user7=q+7\n"
                   "Velmora\\8\\functions\\funkcja_user9=q+9\n"
                   "Velmora\\8\\functions\\funkcja_user10=\n"
                   "Velmora\\8\\functions\\funkcja_user12=q+12\n");
        Session s;
        s.UserFunctions.UserFuncs[11] = "stale";
        SettingsStore(StorePath()).LoadUserFunctions(s);
        QCOMPARE(s.UserFunctions.UserFuncTop, 12);
        QCOMPARE(Slot(s, 6), std::string("q+6"));
        QCOMPARE(Slot(s, 7), std::string("q+7"));
        QCOMPARE(Slot(s, 8), std::string("(q^3*sin(q)*cos(q)^3+ln(q))+2"));
        QCOMPARE(Slot(s, 9), std::string("q+9"));
        QCOMPARE(Slot(s, 10), std::string(kBuiltIn[4]));  // stored empty counts as empty
        QVERIFY(Slot(s, 11).empty());
        QCOMPARE(Slot(s, 12), std::string("q+12"));
    }

    // Every value here is unreadable as its type: it does not parse, overflows, is not 0 or 1, is
    // not an integer, is a list, or carries a QSettings type mark. Counts that parse but fall out
    // of range are bounded rather than defaulted.
    void wrongTypesFallBack() {
        WriteStore(StorePath(),
                   "[Software]\n"
                   "Velmora\\8\\file\\alfa=abc\n"
                   "Velmora\\8\\file\\Test_procent=1e999\n"
                   "Velmora\\8\\file\\dokladnosc=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x6QPointF)\n"
                   "Velmora\\8\\file\\loglin=yes\n"
                   "Velmora\\8\\file\\Test_Random=7\n"
                   "Velmora\\8\\file\\VIF_check=@ByteArray(1)\n"
                   "Velmora\\8\\file\\l_sek=99999999999\n"
                   "Velmora\\8\\file\\Search_Type=1.5\n"
                   "Velmora\\8\\file\\ilosc=-4\n"
                   "Velmora\\8\\file\\Plik1=1, 2\n"
                   "Velmora\\8\\file\\VIF_Value=1e300\n"
                   "Velmora\\8\\file\\threadcount=abc\n"
                   "Velmora\\8\\file\\ZeroB_Index=42\n"
                   "Velmora\\8\\file\\state=@Rect(1 2 3 4)\n"
                   "Velmora\\8\\file\\okno_width=\n"
                   "Velmora\\8\\file\\Last_File=a, b\n"
                   "Velmora\\8\\file\\Panel=@Size(3 4)\n"
                   "Velmora\\8\\functions\\liczba_user=-3\n");
        const SettingsStore store(StorePath());
        Session s;
        Scramble(s);
        LayoutSettings layout;
        LoadAll(store, s, &layout);
        QCOMPARE(s.Settings.Alpha, 0.05);
        QCOMPARE(s.Settings.TestFraction, 0.25f);
        QCOMPARE(s.Settings.SearchOption, 0);
        QCOMPARE(s.Settings.LogLinear, false);
        QCOMPARE(s.Settings.TestRandom, true);
        QCOMPARE(s.Settings.OptComputeVIF, true);
        QCOMPARE(s.Settings.FirstPhaseSeconds, 15);
        QCOMPARE(s.Settings.SecondPhaseAlgorithm, 1);
        QCOMPARE(s.App.RecentCount, 0);
        QCOMPARE(s.Settings.VIFLimit, 5.0f);
        QCOMPARE(s.Settings.ThreadCount, GetProcessorCount());
        // ZeroB_Index=42 parses, so it is bounded to 9 instead of falling back to the default 4.
        QCOMPARE(s.Settings.MinCoefIndex, 9);
        QCOMPARE(s.Settings.MinCoefValue, 1e-10);
        QCOMPARE(s.App.MainWindowState, 1);
        QCOMPARE(s.App.MainWindowBounds[2], kDesignWidth);
        QVERIFY(s.App.LastFile.empty());
        // The Panel value is unreadable but a store was found, so fromStore is true while the
        // width is still computed as 601.
        QVERIFY(layout.fromStore);
        QCOMPARE(layout.panelWidth, 601);
        // liczba_user=-3 is bounded to the lowest top, 5. Slots 6 to 10 still get their built-ins.
        QCOMPARE(s.UserFunctions.UserFuncTop, 5);
        for (int i = 0; i < 5; ++i) QCOMPARE(Slot(s, 6 + i), std::string(kBuiltIn[i]));
    }

    // A recent or last file stored as a byte array or as a list reads as empty rather than being
    // converted. Plik4 lies within ilosc=4 and is read normally.
    void pathsOfAnotherTypeReadEmpty() {
        WriteStore(StorePath(),
                   "[Software]\n"
                   "Velmora\\8\\file\\ilosc=4\n"
                   "Velmora\\8\\file\\Plik1=@ByteArray(/x.csv)\n"
                   "Velmora\\8\\file\\Plik2=/a.csv, /b.csv\n"
                   "Velmora\\8\\file\\Plik4=/ok.csv\n"
                   "Velmora\\8\\file\\Last_File=@ByteArray(/y.csv)\n");
        {
            // An integer is text like any other once in the file; written in this process it
            // comes back from the cache as an int and must read the same.
            QSettings st(StorePath(), QSettings::IniFormat);
            // The QSettings object writes the value out when it is destroyed at the end of the
            // block, before the store reads the file.
            st.setValue("Software/Velmora/8/file/Plik3", 5);
        }
        const SettingsStore store(StorePath());
        Session s;
        s.App.LastFile = "/stale.csv";
        const LayoutSettings layout = store.LoadLayoutSettings(s, kDesignWidth, kPanel13Height);
        QVERIFY(layout.fromStore);
        // The layout load reads Last_File. A byte-array value clears the stale path rather than
        // leaving it.
        QVERIFY(s.App.LastFile.empty());
        s.App.RecentFiles[0] = "/stale.csv";
        store.LoadSettings(s, kDesignWidth, kDesignHeight);
        QCOMPARE(s.App.RecentCount, 4);
        // Both the byte array and the list become empty, and the stale path in slot 0 is cleared.
        QVERIFY(s.App.RecentFiles[0].empty());
        QVERIFY(s.App.RecentFiles[1].empty());
        QCOMPARE(s.App.RecentFiles[2], std::string("5"));
        QCOMPARE(s.App.RecentFiles[3], std::string("/ok.csv"));
    }

    // Each row lists the stored values and the bounded results. Low: ilosc -4 → 0, threadcount -8
    // → 1, ZeroB_Index -1 → 0, liczba_user 0 → 5. High: 40 → 11, 100000 → 256, 10 → 9, 9999 → 405.
    // Edge: every value is already at a limit and stays unchanged.
    void outOfRangeCountsAreBounded_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("recentCount");
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("minCoefIndex");
        QTest::addColumn<int>("userFuncTop");
        QTest::newRow("low") << QByteArray(
                                    "ilosc=-4\nthreadcount=-8\nZeroB_Index=-1\n"
                                    "liczba_user=0\n")
                             << 0 << 1 << 0 << 5;
        QTest::newRow("high") << QByteArray(
                                     "ilosc=40\nthreadcount=100000\nZeroB_Index=10\n"
                                     "liczba_user=9999\n")
                              << 11 << 256 << 9 << 405;
        QTest::newRow("edge") << QByteArray(
                                     "ilosc=11\nthreadcount=256\nZeroB_Index=0\n"
                                     "liczba_user=405\n")
                              << 11 << 256 << 0 << 405;
    }
    void outOfRangeCountsAreBounded() {
        QFETCH(QByteArray, ini);
        QFETCH(int, recentCount);
        QFETCH(int, threads);
        QFETCH(int, minCoefIndex);
        QFETCH(int, userFuncTop);
        QByteArray text = "[Software]\n";
        // liczba_user belongs in the functions group and every other key in the file group, so
        // each row line gets the matching prefix.
        for (const QByteArray& line : ini.split('\n')) {
            if (line.isEmpty()) continue;
            text += (line.startsWith("liczba_user") ? "Velmora\\8\\functions\\"
                                                    : "Velmora\\8\\file\\") +
                    line + "\n";
        }
        WriteStore(StorePath(), text);
        Session s;
        const SettingsStore store(StorePath());
        store.LoadSettings(s, kDesignWidth, kDesignHeight);
        store.LoadUserFunctions(s);
        QCOMPARE(s.App.RecentCount, recentCount);
        QCOMPARE(s.Settings.ThreadCount, threads);
        QCOMPARE(s.Settings.MinCoefIndex, minCoefIndex);
        // The derived value must follow the bounded index and not the stored one.
        QCOMPARE(s.Settings.MinCoefValue, MinCoefValueForIndex(minCoefIndex));
        QCOMPARE(s.UserFunctions.UserFuncTop, userFuncTop);
    }

    // Values a hand edit or another program could leave: each outside the range the program works
    // with reads as missing, so the value takes its default; the edges of each range are kept.
    void outOfRangeValuesReadAsDefaults_data() {
        // Each row stores one line and names the field to check. Rows just inside a range show
        // that the edge is kept, for example l_sek 31622399 kept against 31622400 defaulted, and
        // alfa 0.99 kept against 1.00 defaulted.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        // The expected value is a double so that integer and float fields share one column. Every
        // float expected here, such as 0.5 or 10000, widens to double exactly.
        auto row = [](const char* name, const char* line, const char* field, double expected) {
            QTest::newRow(name) << QByteArray(line) << QString(field) << expected;
        };
        row("option 9", "dokladnosc=9", "SearchOption", 0);
        row("option -1", "dokladnosc=-1", "SearchOption", 0);
        row("option 6", "dokladnosc=6", "SearchOption", 6);
        row("search type 3", "Search_Type=3", "SecondPhaseAlgorithm", 1);
        row("search type -1", "Search_Type=-1", "SecondPhaseAlgorithm", 1);
        row("search type 0", "Search_Type=0", "SecondPhaseAlgorithm", 0);
        row("seconds -5", "l_sek=-5", "FirstPhaseSeconds", 15);
        row("seconds past a year", "l_sek=31622400", "FirstPhaseSeconds", 15);
        row("seconds longest", "l_sek=31622399", "FirstPhaseSeconds", 31622399);
        row("seconds 0", "l_sek=0", "FirstPhaseSeconds", 0);
        row("search range 3", "zakres_search=3", "PowerOnlyCodeLimit", -1);
        row("search range -7", "zakres_search=-7", "PowerOnlyCodeLimit", -1);
        row("search range 5", "zakres_search=5", "PowerOnlyCodeLimit", 5);
        row("alpha 1", "alfa=1.00", "Alpha", 0.05);
        row("alpha 7", "alfa=7.00", "Alpha", 0.05);
        row("alpha negative", "alfa=-0.10", "Alpha", 0.05);
        row("alpha 0.99", "alfa=0.99", "Alpha", 0.99);
        row("test fraction 1", "Test_procent=1.0000", "TestFraction", 0.25);
        row("test fraction negative", "Test_procent=-0.2000", "TestFraction", 0.25);
        row("test fraction 0.5", "Test_procent=0.5000", "TestFraction", 0.5);
        row("VIF limit 0", "VIF_Value=0.00", "VIFLimit", 5);
        row("VIF limit negative", "VIF_Value=-3.00", "VIFLimit", 5);
        row("VIF limit above the field", "VIF_Value=10000.50", "VIFLimit", 5);
        row("VIF limit 10000", "VIF_Value=10000.00", "VIFLimit", 10000);
        row("state 4", "state=4", "MainWindowState", 1);
        row("state -1", "state=-1", "MainWindowState", 1);
        row("state 3", "state=3", "MainWindowState", 3);
        row("width 0", "okno_width=0", "width", kDesignWidth);
        row("height -20", "okno_height=-20", "height", kDesignHeight);
        // A non-positive layout size reads as missing, so the computed defaults 601 and 52 apply.
        row("pane 0", "Panel=0", "Panel", 601);
        row("grid height -3", "StringGrid2.Height=-3", "StringGrid2.Height", 52);
    }
    void outOfRangeValuesReadAsDefaults() {
        QFETCH(QByteArray, line);
        QFETCH(QString, field);
        QFETCH(double, expected);
        WriteStore(StorePath(), "[Software]\nVelmora\\8\\file\\" + line + "\n");
        const SettingsStore store(StorePath());
        Session s;
        Scramble(s);
        LayoutSettings layout;
        LoadAll(store, s, &layout);
        // Every checked value is widened to double under the row's field name, so one comparison
        // serves all the rows.
        const std::map<QString, double> got = {
            {"SearchOption", s.Settings.SearchOption},
            {"SecondPhaseAlgorithm", s.Settings.SecondPhaseAlgorithm},
            {"FirstPhaseSeconds", s.Settings.FirstPhaseSeconds},
            {"PowerOnlyCodeLimit", s.Settings.PowerOnlyCodeLimit},
            {"Alpha", s.Settings.Alpha},
            {"TestFraction", s.Settings.TestFraction},
            {"VIFLimit", s.Settings.VIFLimit},
            {"MainWindowState", s.App.MainWindowState},
            {"width", s.App.MainWindowBounds[2]},
            {"height", s.App.MainWindowBounds[3]},
            {"Panel", layout.panelWidth},
            {"StringGrid2.Height", layout.stringGrid2Height},
        };
        // Catches a field name in the rows that matches no entry here, before at() would throw.
        QVERIFY(got.count(field));
        QCOMPARE(got.at(field), expected);
    }

    // A formula that reads back as a list or a byte array leaves its slot untouched. A slot that
    // is simply missing is still reset: slot 13 lies above 10 and is cleared, and slot 6 gets its
    // built-in formula.
    void readErrorLeavesFormulaSlot() {
        WriteStore(StorePath(),
                   "[Software]\n"
                   "Velmora\\8\\functions\\liczba_user=13\n"
                   "Velmora\\8\\functions\\funkcja_user7=a, b\n"
                   "Velmora\\8\\functions\\funkcja_user12=@ByteArray(q)\n");
        Session s;
        s.UserFunctions.UserFuncs[7] = "kept7";
        s.UserFunctions.UserFuncs[12] = "kept12";
        s.UserFunctions.UserFuncs[13] = "reset13";
        SettingsStore(StorePath()).LoadUserFunctions(s);
        QCOMPARE(Slot(s, 7), std::string("kept7"));
        QCOMPARE(Slot(s, 12), std::string("kept12"));
        QVERIFY(Slot(s, 13).empty());
        QCOMPARE(Slot(s, 6), std::string(kBuiltIn[0]));
    }

    // LoadSettings keeps LastFile while the file group has a key, even without Last_File, and
    // clears it when the group is absent. LoadUserFunctions never touches it. LoadLayoutSettings
    // clears it when it finds no layout in the store.
    void lastFileClearedOnlyWithoutFileKey() {
        Session s;
        s.App.LastFile = "/kept.csv";
        WriteStore(StorePath(), "[Software]\nVelmora\\8\\file\\l_sek=20\n");
        SettingsStore(StorePath()).LoadSettings(s, kDesignWidth, kDesignHeight);
        QCOMPARE(s.App.LastFile, std::string("/kept.csv"));

        const QString other = dir_->filePath(QStringLiteral("functions-only.conf"));
        WriteStore(other, "[Software]\nVelmora\\8\\functions\\liczba_user=10\n");
        SettingsStore(other).LoadSettings(s, kDesignWidth, kDesignHeight);
        QVERIFY(s.App.LastFile.empty());

        s.App.LastFile = "/kept.csv";
        SettingsStore(other).LoadUserFunctions(s);
        QCOMPARE(s.App.LastFile, std::string("/kept.csv"));
        const LayoutSettings l = SettingsStore(other).LoadLayoutSettings(s, 100, 100);
        QVERIFY(!l.fromStore);
        QVERIFY(s.App.LastFile.empty());
    }

    // Lowering the count leaves Plik3 in the file. A load then reads only the first RecentCount
    // paths, so the stale entry never comes back into the session.
    void staleValuesAreLeftAlone() {
        const SettingsStore store(StorePath());
        Session s;
        s.App.RecentCount = 3;
        s.App.RecentFiles = {"/1", "/2", "/3"};
        store.SaveSettings(s);
        s.App.RecentCount = 1;
        store.SaveSettings(s);
        QCOMPARE(RawValue(StorePath(), "Software/Velmora/8/file/Plik3"), QString("/3"));
        Session b;
        store.LoadSettings(b, kDesignWidth, kDesignHeight);
        QCOMPARE(b.App.RecentCount, 1);
        QVERIFY(b.App.RecentFiles[1].empty());
    }

    // The first save creates the file and the second replaces it, so the inodes of the two can be
    // compared.
    void saveReplacesTheFileWhole() {
        const SettingsStore store(StorePath());
        Session s;
        store.SaveSettings(s);
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(StorePath()).constData(), &before), 0);
        s.Settings.FirstPhaseSeconds = 33;
        store.SaveSettings(s);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(StorePath()).constData(), &after), 0);
        // A new inode: the content went to a temporary file renamed over the old one.
        QVERIFY(before.st_ino != after.st_ino);
        // No temporary file is left beside the store, hidden names included.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Velmora 8.conf")});
    }

    // QSettings keeps what it read of a file while its size and time stay the same: saves of the
    // same size in quick succession must each read back as saved. In memory (where there is a
    // memory file system) a save takes far less than the clock's step.
    void quickSavesOfOneSizeReadBackAsSaved() {
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/velmora-XXXXXX"));
        QVERIFY(dir_->isValid());
        const SettingsStore store(StorePath());
        Session s;
        for (int i = 0; i < 20; ++i) {
            // The values alternate between 10 and 11, and between "q+1" and "q+2", so every save
            // has the same length as the one before, and only fresh reading can tell them apart.
            s.Settings.FirstPhaseSeconds = 10 + i % 2;
            s.UserFunctions.UserFuncTop = 6;
            s.UserFunctions.UserFuncs[6] = i % 2 ? "q+1" : "q+2";
            store.SaveSettings(s);
            store.SaveUserFunctions(s);
            Session b;
            store.LoadSettings(b, kDesignWidth, kDesignHeight);
            store.LoadUserFunctions(b);
            QCOMPARE(b.Settings.FirstPhaseSeconds, 10 + i % 2);
            QCOMPARE(Slot(b, 6), s.UserFunctions.UserFuncs[6]);
        }
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Velmora 8.conf")});
    }

    // The save must throw UserError naming the store file. The same unreachable place reads as an
    // empty store.
    void unwritableStoreThrows() {
        // A regular file where the folder should be: no one, root included, can create the store.
        const QString blocker = dir_->filePath(QStringLiteral("blocker"));
        WriteStore(blocker, "not a folder");
        const SettingsStore store(blocker + QStringLiteral("/Velmora/Velmora 8.conf"));
        Session s;
        try {
            store.SaveSettings(s);
            QFAIL("SaveSettings did not throw");
        } catch (const UserError& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("Velmora 8.conf")));
        }
        QVERIFY_THROWS_EXCEPTION(UserError, store.SaveUserFunctions(s));
        QVERIFY_THROWS_EXCEPTION(UserError, store.SaveLayoutSettings(s, LayoutSettings{}));
        // Reading the same place is no error: every default applies.
        Scramble(s);
        store.LoadSettings(s, kDesignWidth, kDesignHeight);
        QCOMPARE(s.Settings.FirstPhaseSeconds, 15);
    }

    // Stores holding values QSettings reads back otherwise than it writes them still save, keep
    // every value the program sets, and leave nothing beside them.
    void oddStoresSave_data() {
        // Each row is a store whose content QSettings rewrites differently from how it reads it.
        // The program's values must still round-trip, and no work file may be left behind.
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("home page with a comma and an at")
            << QByteArray("[Web]\nHomePage=https://example.org/a, @b\n");
        QTest::newRow("list with an at") << QByteArray("[Other]\nk=a, @b\n");
        QTest::newRow("bare bracket and equals") << QByteArray("\n\n[\n=\n");
        // The explicit length keeps the trailing NUL, which a QByteArray built from a C string
        // alone would drop.
        QTest::newRow("comma and NUL") << QByteArray("k=,\0", 4);
        QTest::newRow("stray byte key") << QByteArray("\xdc=,\0", 4);
        QTest::newRow("a value of the program's own as a list")
            << QByteArray("[Software]\nVelmora\\8\\file\\Plik1=a, b\nVelmora\\8\\file\\zz=@x\n");
        QTest::newRow("unclosed quote") << QByteArray("[General]\nk=\"open\n");
        QTest::newRow("both General sections")
            << QByteArray("[%General]\nx=1\n[General]\ny=2\n[Web]\nHomePage=@@\n");
        QTest::newRow("continued last line") << QByteArray("[Other]\nk=a\\");
        QTest::newRow("type marks")
            << QByteArray("[Other]\na=@Variant(\\0\\0\\0\\x7f)\nb=@ByteArray(\\0)\nc=@Invalid()\n");
        QTest::newRow("not UTF-8, comments, CR LF")
            << QByteArray(";note\r\n[Other]\r\nk=\xff\xfe\r\n#x\r\n");
        // Two keys read, one line written.
        QTest::newRow("empty key in General and under a bare bracket") << QByteArray("=\n[\n=\n");
        QTest::newRow("a key again under a bare bracket") << QByteArray("k=1\n[\nk=2\n");
    }
    void oddStoresSave() {
        QFETCH(QByteArray, ini);
        WriteStore(StorePath(), ini);
        const SettingsStore store(StorePath());
        Session a;
        SetProgramValues(a);
        const LayoutSettings layout{512, 256, true};
        try {
            // SaveAll takes the layout and the user functions by pointer. The second save below
            // passes nullptr for the functions and only has to return without throwing.
            store.SaveAll(a, &layout, &a.UserFunctions);
        } catch (const UserError& e) {
            QFAIL(e.what());
        }
        Session b;
        LayoutSettings read;
        LoadAll(store, b, &read);
        QCOMPARE(Kept(b, read), Kept(a, layout));
        // Only the store remains in the folder: no temporary or work entry survives a successful
        // save.
        QCOMPARE(Entries(dir_->path()), QStringList{QStringLiteral("Velmora 8.conf")});
        // And again over what QSettings made of it.
        Session again;
        SetProgramValues(again, 1);
        // Saves again over the file as QSettings has now rewritten it.
        store.SaveAll(again, &layout, nullptr);
    }

    // Many one-line stores made of those characters: every one saves with the program's values.
    void generatedOddStoresSave() {
        // A memory folder, where there is one, keeps the 1100 saves quick.
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/velmora-XXXXXX"));
        Session a;
        SetProgramValues(a);
        const LayoutSettings layout{512, 256, true};
        // Every seed gets its own file, because QSettings caches what it read of a file by name.
        for (uint32_t seed = 0; seed < 1100; ++seed) {
            // A file of its own each: QSettings caches what it read by name.
            const QString path = dir_->filePath(QStringLiteral("s%1.conf").arg(seed));
            const QByteArray line = OddLine(seed);
            // Every third line is written bare, outside any section. The other lines go under an
            // [Other] section.
            WriteStore(path, seed % 3 == 0 ? line : "[Other]\n" + line + "\n");
            const SettingsStore store(path);
            try {
                store.SaveAll(a, &layout, &a.UserFunctions);
            } catch (const UserError& e) {
                // The line is reported in hex because it may hold NUL and non-UTF-8 bytes that
                // would not print.
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(line.toHex()),
                                                              QString::fromUtf8(e.what()))));
            }
            Session b;
            LayoutSettings read;
            LoadAll(store, b, &read);
            QVERIFY2(Kept(b, read) == Kept(a, layout), line.toHex().constData());
        }
        // Exactly one file per seed: no save left anything beside its store.
        QCOMPARE(Entries(dir_->path()).size(), 1100);
    }

    // Under a file-size limit of every size from none to past the new store's, a save either
    // keeps the old store byte for byte and says the limit stopped it, or saves whole. A cut that
    // loses only the last line end, or a section after the program's, is a failed save too.
    void aLimitAtEverySizeSavesWholeOrNotAtAll() {
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/velmora-XXXXXX"));
        PrepareProcess();
        const QByteArray old =
            "[Software]\nVelmora\\8\\file\\l_sek=3\n\n[Web]\nHomePage=https://example.org/a, @b\n";
        Session a;
        SetProgramValues(a);
        const LayoutSettings layout{512, 256, true};
        // The size the new store has when nothing stops it.
        WriteStore(StorePath(), old);
        // An unlimited save first measures the full size of the new store, which sets the range of
        // limits tried below.
        SettingsStore(StorePath()).SaveAll(a, &layout, &a.UserFunctions);
        const QByteArray full = testing::Slurp(StorePath());
        // QSettings writes the [Web] value back either quoted, with its at sign doubled, or
        // unchanged, so either ending is accepted.
        QVERIFY(full.endsWith("HomePage=\"https://example.org/a, @@b\"\n") ||
                full.endsWith("@b\n"));

        // Limits run from 0 to one byte past the full size. Each limit uses its own file name to
        // avoid QSettings' cache.
        for (qint64 limit = 0; limit <= full.size() + 1; ++limit) {
            const QString path = dir_->filePath(QStringLiteral("l%1.conf").arg(limit));
            WriteStore(path, old);
            const QStringList before = Entries(dir_->path());
            QString error;
            {
                // The lowered limit is scoped to this block, so the checks after it run once the
                // object is gone.
                const testing::FileSizeLimit lowered(static_cast<rlim_t>(limit));
                QVERIFY(lowered.Set());
                try {
                    SettingsStore(path).SaveAll(a, &layout, &a.UserFunctions);
                } catch (const UserError& e) {
                    error = QString::fromUtf8(e.what());
                }
            }
            // Whether the save failed or succeeded, no entry was added or left behind in the
            // folder.
            QCOMPARE(Entries(dir_->path()), before);
            // Any limit below the full size must fail with the system's "File too large" text and
            // leave the old bytes exactly as they were. A limit equal to the full size fits, so
            // the store must save whole and without an error.
            if (limit < full.size()) {
                QVERIFY2(error.contains(QStringLiteral("File too large")),
                         qPrintable(QStringLiteral("limit %1: %2").arg(limit).arg(error)));
                QCOMPARE(testing::Slurp(path), old);
            } else {
                QVERIFY2(error.isEmpty(), qPrintable(error));
                QCOMPARE(testing::Slurp(path), full);
            }
        }
    }

    // The store may be a link into a folder of the user's own, to a file not made yet: the
    // link stays and the file it leads to is made, then replaced.
    void aLinkedStoreMakesItsTarget_data() {
        // The link's text is either the absolute target, a path relative to the link's folder, or
        // the name of a second link that leads on to the target.
        QTest::addColumn<QString>("link");
        QTest::newRow("absolute") << QStringLiteral("ABS");
        QTest::newRow("relative") << QStringLiteral("mine/settings.conf");
        QTest::newRow("through a second link") << QStringLiteral("second.conf");
    }
    void aLinkedStoreMakesItsTarget() {
        QFETCH(QString, link);
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("mine")));
        const QString target = dir_->filePath(QStringLiteral("mine/settings.conf"));
        // "ABS" is a marker replaced here with the target's absolute path.
        if (link == QStringLiteral("ABS")) link = target;
        if (link == QStringLiteral("second.conf"))
            QCOMPARE(::symlink("mine/settings.conf",
                               QFile::encodeName(dir_->filePath(link)).constData()),
                     0);
        // A relative link text is resolved against the folder the link is in, which is the
        // temporary folder.
        QCOMPARE(::symlink(QFile::encodeName(link).constData(),
                           QFile::encodeName(StorePath()).constData()),
                 0);
        const SettingsStore store(StorePath());
        const LayoutSettings layout{512, 256, true};
        // The first pass creates the missing target and the second pass replaces it. The link must
        // stay a link after both.
        for (int variant = 0; variant < 2; ++variant) {
            Session a;
            SetProgramValues(a, variant);
            store.SaveAll(a, &layout, &a.UserFunctions);
            QVERIFY(QFileInfo(StorePath()).isSymLink());
            QVERIFY(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink());
            Session b;
            LayoutSettings read;
            LoadAll(SettingsStore(target), b, &read);
            QCOMPARE(Kept(b, read), Kept(a, layout));
        }
        // Nothing besides the target is left in the user's folder.
        QCOMPARE(Entries(dir_->filePath(QStringLiteral("mine"))),
                 QStringList{QStringLiteral("settings.conf")});
    }

    // A commit killed half way leaves its work behind; the next one clears it, told by the whole
    // name and a process that is gone. What only looks alike stays, contents and all: other
    // names, the copies of a process that runs, and a work folder still held in use.
    void leftoversOfKilledCommitsAreCleared() {
        // The mode is set to 0600 so that the check at the end shows the replaced store keeps it.
        WriteStore(StorePath(), "[Web]\nHomePage=https://example.org/\n");
        ::chmod(QFile::encodeName(StorePath()).constData(), 0600);
        const QString gone = QString::number(testing::GonePid());
        const QString running = QString::number(QCoreApplication::applicationPid());
        const QDir d(dir_->path());
        const QString work = QStringLiteral(".Velmora 8.conf.saving-") + gone;
        // Work folders named after the store, carrying the gone process's id and two further
        // numbers, are the shape the save removes.
        const QStringList folders = {work + QStringLiteral("-0-123456"),
                                     work + QStringLiteral("-1-7")};
        for (const QString& f : folders) QVERIFY(d.mkdir(f));
        // The files use the same store name and the gone id, in the shapes the save clears.
        const QStringList files = {
            folders[0] + QStringLiteral("/new"),
            folders[0] + QStringLiteral("/check"),
            folders[0] + QStringLiteral("/new.lock"),
            folders[1] + QStringLiteral("/new.Ab12Cd"),
            QStringLiteral(".Velmora 8.conf.tmp") + gone + QStringLiteral("-0-123456"),
            QStringLiteral(".Velmora 8.conf.") + gone + QStringLiteral("-0.check"),
            QStringLiteral(".Velmora 8.conf.") + gone + QStringLiteral("-0.new"),
            QStringLiteral(".Velmora 8.conf.") + gone + QStringLiteral("-1.new.lock"),
            QStringLiteral("..Velmora 8.conf.") + gone + QStringLiteral("-0.new.tmp") + gone +
                QStringLiteral("-3-42"),
        };
        for (const QString& f : files) WriteStore(d.filePath(f), "a copy of the store\n");

        // The user's, and what runs: folders with what they hold, and files.
        const QString held = work + QStringLiteral("-2-9");
        // Kept because "backup" is not a process id, because the running id is this process, or
        // because the folder is held in use.
        const QStringList keptFolders = {
            QStringLiteral(".Velmora 8.conf.saving-backup"),
            QStringLiteral(".Velmora 8.conf.saving-") + running + QStringLiteral("-0-1"), held};
        for (const QString& f : keptFolders) {
            QVERIFY(d.mkdir(f));
            WriteStore(d.filePath(f + QStringLiteral("/new")), "mine\n");
        }
        // Names that only look alike: the wrong prefix, no dot in front, a non-numeric middle, the
        // running id, or an extra ending after the gone id.
        const QStringList keptFiles = {
            QStringLiteral(".Velmora 8.conf.keep"),
            QStringLiteral("Velmora 8.conf.bak"),
            QStringLiteral(".Velmora 8.conf.2024-05.new"),
            QStringLiteral(".Velmora 8.conf.tmp") + running + QStringLiteral("-0-1"),
            QStringLiteral(".Velmora 8.conf.") + running + QStringLiteral("-0.new"),
            QStringLiteral(".Velmora 8.conf.tmp") + gone + QStringLiteral("-0-1.bak"),
        };
        for (const QString& f : keptFiles) WriteStore(d.filePath(f), "mine\n");
        // A negative result means the folder could not be held, and the test stops there.
        const int holding = HoldAsInUse(QFile::encodeName(d.filePath(held)).toStdString());
        QVERIFY(holding >= 0);

        Session a;
        SetProgramValues(a);
        const LayoutSettings layout{512, 256, true};
        SettingsStore(StorePath()).SaveAll(a, &layout, nullptr);
        ::close(holding);
        // Afterwards the folder must hold exactly the kept entries and the store, compared after
        // sorting.
        QStringList expected = keptFolders + keptFiles;
        expected << QStringLiteral("Velmora 8.conf");
        expected.sort();
        QStringList now = Entries(dir_->path());
        now.sort();
        QCOMPARE(now.join(QLatin1Char('|')), expected.join(QLatin1Char('|')));
        for (const QString& f : keptFolders)
            QCOMPARE(testing::Slurp(d.filePath(f + QStringLiteral("/new"))), QByteArray("mine\n"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(StorePath()).constData(), &st), 0);
        // The replaced store keeps the mode the old file had.
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // A FIFO in the store's place would hold the program at its start, and a save, for good: it
    // reads as no store, and a save names what it is and leaves it.
    void aStoreThatIsAFifoNeitherHangsNorIsReplaced() {
        // Opening a FIFO for reading blocks until a writer appears, so any load that opened it
        // would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(StorePath()).constData(), 0600), 0);
        ::alarm(60);  // a read that blocks ends the test here
        const SettingsStore store(StorePath());
        Session s;
        Scramble(s);
        LoadAll(store, s);
        QCOMPARE(s.Settings.FirstPhaseSeconds, 15);
        QCOMPARE(s.UserFunctions.UserFuncTop, 10);
        // The web addresses read from the same path also fall back to their defaults.
        const WebAddresses web = LoadWebAddresses(StorePath());
        QCOMPARE(web.homePage, QString::fromLatin1(kDefaultHomePage));
        try {
            store.SaveSettings(s);
            QFAIL("a FIFO was saved over");
        } catch (const UserError& e) {
            // The error names the file type, and the FIFO is not renamed over.
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("named pipe")), e.what());
        }
        ::alarm(0);
        // The FIFO is still in place, and no work file was left beside it.
        QVERIFY(QFileInfo(StorePath()).exists() && !QFileInfo(StorePath()).isFile());
        QCOMPARE(Entries(dir_->path()), QStringList{QStringLiteral("Velmora 8.conf")});
    }

    // An unclosed section line and a line without an equals sign do not stop l_sek being read. The
    // saved file then reads through QSettings with NoError and the new value.
    void damagedStoreIsReadAndRewritten() {
        WriteStore(StorePath(), "[Software]\nVelmora\\8\\file\\l_sek=21\n[broken\ngarbage line\n");
        const SettingsStore store(StorePath());
        Session s;
        store.LoadSettings(s, kDesignWidth, kDesignHeight);
        QCOMPARE(s.Settings.FirstPhaseSeconds, 21);
        s.Settings.FirstPhaseSeconds = 22;
        store.SaveSettings(s);
        const QString copy = dir_->filePath(QStringLiteral("copy.conf"));
        QVERIFY(QFile::copy(StorePath(), copy));
        QSettings check(copy, QSettings::IniFormat);
        QCOMPARE(check.status(), QSettings::NoError);
        QCOMPARE(check.value("Software/Velmora/8/file/l_sek").toString(), QString("22"));
    }
};

// Generates main to run every test slot. Q_OBJECT in a .cpp file needs the moc output included at
// the end.
QTEST_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
