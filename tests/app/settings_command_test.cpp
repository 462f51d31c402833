// The Settings command from the main window: the dialog opens modally, and after OK the shown
// model's statistics are those of the new settings (confidence limits with the new significance
// level, VIFs recomputed when detection is on); Cancel changes nothing.
// clang-format off
#include "../engine/engine_fixture.h"
// clang-format on

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <memory>

#include "app/main_window.h"
#include "data/number_text.h"
#include "engine/thread_pool.h"
#include "export/report_text.h"
#include "ui/settings/settings_dialog.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Student t quantiles for 9 degrees of freedom (12 rows, 3 coefficients), as printed in the
// usual tables and by R: qt(0.975, 9) = 2.262157, qt(0.95, 9) = 1.833113.
constexpr double kT975 = 2.262157;
constexpr double kT95 = 1.833113;

// VIF of x1 and of x2 in a model with both: 1 / (1 − r²) with r the correlation of x1 and x2 over
// the twelve rows, computed exactly with python3 fractions.
constexpr double kVIF = 7579.0 / 5704.0;

}  // namespace

class SettingsCommandTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // Opens y on x1 and x2: a0 + a1·x1 + a2·x2 is listed and shown.
    MainWindow& Open() {
        StartWindow();
        OpenTwelveRows();
        return *window_;
    }
    Session& S() { return *session_; }
    QString Report(int col, int row) {
        auto* item = window_->Control<QTableWidget>("StringGrid1")->item(row, col);
        return item ? item->text() : QString();
    }
    // Half the width of the confidence interval of term k in standard errors.
    double LimitInStdErrors(int k) {
        const auto& st = S().Stats;
        return static_cast<double>((S().Model.Coef[k] - st.CoefLower[k]) / st.CoefSE[k]);
    }

    void RunSettings(const std::function<void(QDialog*)>& act) {
        WhenModal([act](QDialog* d) {
            QCOMPARE(d->objectName(), QString("FrmSettings"));
            act(d);
        });
        window_->Control<QToolButton>("SettingsBtn")->click();
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

    void okWithANewAlphaRecomputesTheLimits() {
        Open();
        QCOMPARE(S().List.ModelCount, 1);
        QCOMPARE(S().Stats.DfError, 9);
        for (int k = 1; k <= 3; ++k) QVERIFY(std::fabs(LimitInStdErrors(k) - kT975) < 1e-6);
        const int row = ReportRowOfTerm(S().Model, 2);
        QCOMPARE(Report(5, kReportHeaderRow), QString("95% Lower Limits"));

        RunSettings([](QDialog* d) {
            d->findChild<QDoubleSpinBox*>("FloatSpinEdit2")->setValue(0.1);
            d->findChild<QPushButton*>("BitBtn1")->click();
        });
        QCOMPARE(S().Settings.Alpha, 0.1);
        for (int k = 1; k <= 3; ++k) QVERIFY(std::fabs(LimitInStdErrors(k) - kT95) < 1e-6);
        QCOMPARE(Report(5, kReportHeaderRow), QString("90% Lower Limits"));
        QCOMPARE(Report(6, kReportHeaderRow), QString("90% Upper Limits"));
        QCOMPARE(Report(5, row), QString::fromStdString(FormatStat(S().Stats.CoefLower[2])));
        QCOMPARE(Report(6, row), QString::fromStdString(FormatStat(S().Stats.CoefUpper[2])));
        QVERIFY(dialogs_.messages.empty());
        QVERIFY(S().App.IdleFlag);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void okRecomputesTheVIFsOnlyWithDetectionOn() {
        Open();
        const int row = ReportRowOfTerm(S().Model, 2);
        S().Stats.VIF[2] = 123;
        S().Stats.VIF[3] = 123;
        RunSettings([](QDialog* d) { d->findChild<QPushButton*>("BitBtn1")->click(); });
        for (int k : {2, 3}) QVERIFY(std::fabs(double(S().Stats.VIF[k]) - kVIF) < 1e-12);
        QCOMPARE(Report(7, row), QString("1.33"));

        S().Stats.VIF[2] = 123;
        RunSettings([](QDialog* d) {
            d->findChild<QCheckBox*>("VIF")->setChecked(false);
            d->findChild<QPushButton*>("BitBtn1")->click();
        });
        QVERIFY(!S().Settings.OptComputeVIF);
        QCOMPARE(double(S().Stats.VIF[2]), 123.0);
        QCOMPARE(Report(7, row), QString("N/A"));
    }

    void okSetsTheMinimumCoefficientValue() {
        Open();
        RunSettings([](QDialog* d) {
            d->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(7);
            d->findChild<QPushButton*>("BitBtn1")->click();
        });
        QCOMPARE(S().Settings.MinCoefIndex, 7);
        QCOMPARE(S().Settings.MinCoefValue, 1e-8);
    }

    void theThreadCountReachesTheWorkers() {
        MainWindow& w = Open();
        const int want = w.Pool().Size() == 1 ? 2 : 1;
        RunSettings([want](QDialog* d) {
            d->findChild<QSpinBox*>("SpinEdit1")->setValue(want);
            d->findChild<QPushButton*>("BitBtn1")->click();
        });
        QCOMPARE(S().Settings.ThreadCount, want);
        QCOMPARE(w.Pool().Size(), want);  // the VIFs were recomputed on that many workers
    }

    void cancelChangesNothing() {
        Open();
        const Real lower = S().Stats.CoefLower[2];
        const QString shown = Report(5, ReportRowOfTerm(S().Model, 2));
        S().Stats.VIF[2] = 123;
        RunSettings([](QDialog* d) {
            d->findChild<QDoubleSpinBox*>("FloatSpinEdit2")->setValue(0.2);
            d->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(0);
            d->findChild<QPushButton*>("BitBtn2")->click();
        });
        QCOMPARE(S().Settings.Alpha, 0.05);
        QCOMPARE(S().Settings.MinCoefIndex, 4);
        QCOMPARE(S().Settings.MinCoefValue, 1e-5);
        QCOMPARE(S().Stats.CoefLower[2], lower);
        QCOMPARE(double(S().Stats.VIF[2]), 123.0);  // nothing recomputed
        QCOMPARE(Report(5, ReportRowOfTerm(S().Model, 2)), shown);
    }

    void theFormAttachedAtStartIsShownEachTime() {
        Open();
        SettingsDialog form(S(), 2, window_.get());
        window_->AttachForms({nullptr, nullptr, &form, nullptr});
        QDialog* seen = nullptr;
        RunSettings([&seen](QDialog* d) { seen = d; });
        QCOMPARE(seen, static_cast<QDialog*>(&form));
        window_->AttachForms({});
    }

    void helpOpensTheSettingsPage() {
        Open();
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        RunSettings([](QDialog* d) { d->findChild<QPushButton*>("BitBtn3")->click(); });
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls[0], QUrl(QString(kDefaultHelpBase) + "/help-866/settings.html"));
        QCOMPARE(S().Settings.Alpha, 0.05);  // the dialog was then cancelled
    }
};

QTEST_MAIN(SettingsCommandTest)
#include "settings_command_test.moc"
