// The window as a user sees it at 1280x720: every command in reach, both panes readable, the
// progress line whole, the equation strip fitted to each new equation, and the model list
// keeping its key columns in view.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/main_window.h"
#include "app/result_grids.h"
#include "catalogue/design_columns.h"
#include "data/settings_rules.h"
#include "engine/coef_stats.h"
#include "engine/fit_model.h"
#include "search/model_list.h"
#include "ui/graph/graph_chart.h"
#include "ui/widgets/radio_group.h"
#include "window_fixture.h"

using namespace velmora;
using namespace velmora::testing;

class WindowLayoutTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // A window of 1280x720 with the small data set open and model 1 listed.
    MainWindow& StartWithData() {
        StartWindow();
        AnswerInputData(Choice({1, 1, 0}, 2));
        window_->setWindowState(Qt::WindowNoState);
        window_->resize(1280, 720);
        window_->show();
        OpenThroughToolbar(CopyFixture("import/open_small.csv", "small.csv"));
        QCoreApplication::processEvents();
        return *window_;
    }

    // The 32 cars with mpg on all ten other columns, in a window of 1280x720 on screen.
    MainWindow& StartWithCars() {
        StartWindow();
        AnswerInputData(Choice({0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0));
        window_->setWindowState(Qt::WindowNoState);
        window_->resize(1280, 720);
        window_->show();
        OpenThroughToolbar(CopyFixture("import/mtcars.csv", "mtcars.csv"));
        if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("the window is not exposed");
        QCoreApplication::processEvents();
        return *window_;
    }

    // Lists the model of `terms` (each a list of identity factors on data columns) and makes it
    // the newest entry, not yet loaded.
    void ListModel(const std::vector<std::vector<int32_t>>& terms, bool withA0) {
        Session& s = *session_;
        CurrentModel& m = s.Model;
        const int32_t P = 1 + static_cast<int32_t>(terms.size());
        const size_t rows = static_cast<size_t>(P + 3);
        const size_t width = static_cast<size_t>(s.Data.ColCount + 2);
        m.CoefCount = P;
        m.FirstCoef = withA0 ? 1 : 2;
        m.TermVars.resize(rows, width, 0);
        m.TermFuncs.resize(rows, width, 0);
        m.TermLocked.assign(rows, 0);
        for (int32_t k = 2; k <= P; ++k) {
            const auto& factors = terms[static_cast<size_t>(k - 2)];
            m.TermVars(k, 0) = m.TermFuncs(k, 0) = static_cast<int32_t>(factors.size());
            m.TermVars(k, 1) = k;
            for (size_t j = 1; j <= factors.size(); ++j) {
                m.TermVars(k, j + 1) = factors[j - 1];
                m.TermFuncs(k, j) = 0;
            }
        }
        BuildDesignMatrix(s);
        FitModel(s, true, true);
        ComputeCoefStats(s);
        AddModelToList(s, window_->Pool());
    }
    // a0 plus the ten products of neighbouring columns of the cars: an equation of two lines
    // at 1280 pixels.
    void ListTenProducts() {
        std::vector<std::vector<int32_t>> terms;
        for (int32_t c = 2; c <= 11; ++c) terms.push_back({c, c == 11 ? 2 : c + 1});
        ListModel(terms, true);
    }

    // The equation is all in view: the label holds its wrapped text and the strip the label.
    // The report's columns through "P > |t|" are in view without scrolling.
    static bool PValuesInView(QTableWidget* report) {
        return report->horizontalScrollBar()->value() == 0 &&
               report->columnViewportPosition(4) + report->columnWidth(4) <=
                   report->viewport()->width();
    }
    static QString ReportColumns(QTableWidget* report) {
        QStringList widths;
        for (int c = 0; c <= 4; ++c) widths << QString::number(report->columnWidth(c));
        return QString("columns %1 in %2").arg(widths.join(",")).arg(report->viewport()->width());
    }

    static bool EquationWhole(const QLabel* memo, const QScrollArea* strip) {
        const int text = EquationTextHeight(memo);
        return memo->height() >= text && strip->viewport()->height() >= memo->height() &&
               strip->verticalScrollBar()->maximum() == 0;
    }
    static int EquationTextHeight(const QLabel* memo) {
        return memo->fontMetrics()
            .boundingRect(QRect(0, 0, memo->contentsRect().width(), 1 << 20),
                          Qt::AlignCenter | Qt::TextWordWrap, memo->text())
            .height();
    }

  private slots:
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

    void everyCommandAndBothPanesAt1280x720() {
        MainWindow& w = StartWithData();
        QCOMPARE(session_->List.ModelCount, 1);
        QCOMPARE(w.size(), QSize(1280, 720));
        for (const char* name : {"AddBtn3", "SettingsBtn", "AddBtn", "RemoveBtn"}) {
            auto* b = w.Control<QToolButton>(name);
            const QPoint right = b->mapTo(&w, QPoint(b->width(), b->height()));
            QVERIFY2(right.x() <= w.width() && right.y() <= w.height(), name);
        }
        // A stored left pane wider than the window leaves the report its readable width.
        auto* splitter = w.Control<QSplitter>("Splitter1");
        splitter->setSizes({5000, 10});
        QVERIFY(w.Control<QWidget>("Panel7")->width() >= 320);
        QVERIFY(w.Control<QWidget>("Panel5")->width() >= 360);
    }

    // At the window's minimum width and at 1280, every toolbar button is either in view whole or
    // an entry of the toolbar's "»" menu (never both), enabled as the button is; the entry runs
    // the button's command.
    void everyToolbarButtonInReachAtEveryWidth() {
        MainWindow& w = StartWithData();
        const char* names[] = {"OpenBtn",   "ReopenBtn", "SaveBtn",    "FindBtn3",
                               "FindBtn",   "FindBtn2",  "Remove2Btn", "AddBtn2",
                               "RemoveBtn", "AddBtn",    "AddBtn3",    "SettingsBtn"};
        auto* more = w.Control<QToolButton>("ToolbarMore");
        QVERIFY(more && more->menu());
        for (const QSize size : {w.minimumSize(), QSize(1100, 720), QSize(1280, 720)}) {
            w.resize(size);
            QCoreApplication::processEvents();
            QCOMPARE(w.size(), size);
            QMetaObject::invokeMethod(more->menu(), "aboutToShow");
            int offered = 0;
            for (const char* name : names) {
                auto* b = w.Control<QToolButton>(name);
                const QRect inWindow(b->mapTo(&w, QPoint()), b->size());
                const bool inView =
                    w.rect().contains(inWindow) && b->visibleRegion() == QRegion(b->rect());
                auto* entry = more->menu()->findChild<QAction*>(QString(name) + "More");
                QVERIFY2(entry, name);
                const bool inMenu = more->isVisible() && entry->isVisible();
                QVERIFY2(inView != inMenu, qPrintable(QString("%1 at width %2: in view %3")
                                                          .arg(name)
                                                          .arg(size.width())
                                                          .arg(inView)));
                if (inMenu) {
                    ++offered;
                    QCOMPARE(entry->isEnabled(), b->isEnabled());
                    QCOMPARE(entry->text(), b->text().simplified());
                }
            }
            QCOMPARE(offered > 0, size.width() < w.Control<QWidget>("Panel1")->sizeHint().width());
        }

        w.resize(w.minimumSize());
        QCoreApplication::processEvents();
        QMetaObject::invokeMethod(more->menu(), "aboutToShow");
        auto* settings = more->menu()->findChild<QAction*>("SettingsBtnMore");
        QVERIFY(settings->isVisible() && settings->isEnabled());
        QCOMPARE(ModalOpenedBy([settings] { settings->trigger(); }), QString("FrmSettings"));
    }

    // The choices and commands above the model list keep every caption whole at every width the
    // window allows, the list's pane dragged to its widest and to its narrowest, with either
    // title of the metric item.
    void listChoicesWholeAtEveryWidth() {
        MainWindow& w = StartWithData();
        auto* pane = w.Control<QWidget>("Panel5");
        auto* sortBy = w.Control<RadioGroup>("RadioGroup1");
        auto* splitter = w.Control<QSplitter>("Splitter1");
        // Every control with a caption: the two groups (their titles), their items and the two
        // function-file buttons.
        QList<QWidget*> captioned;
        for (QWidget* c : w.Control<QWidget>("Panel21")->findChildren<QWidget*>())
            if (qobject_cast<QGroupBox*>(c) || qobject_cast<QAbstractButton*>(c)) captioned << c;
        QCOMPARE(captioned.size(), 2 + 7 + 2);
        auto settle = [] {
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        };
        for (const char* metric : {"Pearson", "Test/Data RMSE"}) {
            sortBy->SetItemText(2, metric);
            for (const QSize size : {w.minimumSize(), QSize(1100, 720), QSize(1280, 720)}) {
                for (const bool narrowest : {false, true}) {
                    w.resize(size);
                    splitter->setSizes(narrowest ? QList<int>{0, size.width()}
                                                 : QList<int>{size.width(), 0});
                    settle();
                    for (QWidget* c : captioned) {
                        const QRect inPane(c->mapTo(pane, QPoint()), c->size());
                        const QString why =
                            QString("%1 \"%2\": %3 < %4 at %5x%6, the list's pane at its %7, %8")
                                .arg(c->objectName(), c->property("text").toString())
                                .arg(c->width())
                                .arg(c->minimumSizeHint().expandedTo(c->sizeHint()).width())
                                .arg(size.width())
                                .arg(size.height())
                                .arg(narrowest ? "narrowest" : "widest", metric);
                        // A group's minimum holds its title; a button's size hint its caption.
                        QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(why));
                        if (!qobject_cast<QGroupBox*>(c))
                            QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(why));
                        QVERIFY2(pane->rect().contains(inPane), qPrintable(why));
                        QVERIFY2(c->visibleRegion() == QRegion(c->rect()), qPrintable(why));
                    }
                }
            }
        }
    }

    void progressLineIsShownWhole() {
        MainWindow& w = StartWithData();
        w.SetIdleState(false);
        auto* label = w.Control<QLabel>("Label1");
        label->setText(
            "1 day, 23 hours, 59 minutes and 59 seconds remaining to the end of the "
            "First Search Phase");
        // The new width travels up one layout per round of posted events.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QVERIFY2(label->width() >= label->sizeHint().width(),
                 qPrintable(QString("%1 < %2").arg(label->width()).arg(label->sizeHint().width())));
        auto* box = w.Control<QWidget>("Panel9");
        QVERIFY(box->geometry().contains(label->geometry().translated(box->pos())));
        w.SetIdleState(true);
    }

    void equationStripIsFittedAtEveryRefresh() {
        MainWindow& w = StartWithCars();
        QCOMPARE(session_->List.ModelCount, 1);
        auto* memo = w.Control<QLabel>("Memo2");
        auto* strip = w.Control<QScrollArea>("Memo2Area");
        auto* list = w.Control<QTableWidget>("StringGrid2");
        const int line = memo->fontMetrics().lineSpacing();
        auto settle = [] {
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        };
        auto whole = [&] {
            return qPrintable(QString("label %1, text %2, strip %3")
                                  .arg(memo->height())
                                  .arg(EquationTextHeight(memo))
                                  .arg(strip->viewport()->height()));
        };
        settle();
        QVERIFY2(EquationWhole(memo, strip), whole());
        QVERIFY(EquationTextHeight(memo) < 2 * line);
        const int oneLine = strip->height();

        // A search ends: the new model is listed and loaded while the results are hidden, and
        // they come back with it.
        w.SetIdleState(false);
        ListTenProducts();
        w.ModelList()->RefreshAndSelectFirst();
        w.SetIdleState(true);
        settle();
        QCOMPARE(memo->text(), list->item(0, 3)->text());
        QVERIFY(EquationTextHeight(memo) >= 2 * line);
        QVERIFY2(EquationWhole(memo, strip), whole());
        QVERIFY(strip->height() > oneLine);

        // A sort that brings the one-line model to row 1 loads it.
        const int rmseItem = 1;
        const bool firstIsBetter = session_->List.ListRMSE[1] < session_->List.ListRMSE[2];
        w.Control<RadioGroup>("RadioGroup1")->SetItemIndex(firstIsBetter ? rmseItem : 0);
        if (!firstIsBetter) w.ModelList()->SelectRow(2);
        settle();
        QCOMPARE(list->item(list->currentRow(), 0)->text(), QString("1"));
        QVERIFY2(EquationWhole(memo, strip), whole());
        QCOMPARE(strip->height(), oneLine);

        // A new limit refills the list; the loaded model keeps its row and its strip.
        w.Control<RadioGroup>("RadioGroup2")->SetItemIndex(0);
        settle();
        QVERIFY2(EquationWhole(memo, strip), whole());
        QCOMPARE(strip->height(), oneLine);
    }

    void reportShowsTheCoefficientsThroughTheirPValues() {
        MainWindow& w = StartWithCars();
        auto* report = w.Control<QTableWidget>("StringGrid1");
        QCOMPARE(report->item(13, 4)->text(), QString("P > |t|"));
        QVERIFY2(PValuesInView(report), qPrintable(ReportColumns(report)));

        // Two factors per term, and a poor model without a0 on the two 0/1 columns: the longest
        // verdict, twelve coefficient rows, so the report scrolls down.
        ListTenProducts();
        w.ModelList()->RefreshAndSelectFirst();
        QVERIFY(report->item(13 + 11, 0)->text().contains("carb \u00B7 cyl"));
        QVERIFY2(PValuesInView(report), qPrintable(ReportColumns(report)));
        const int32_t vs = 8, am = 9;
        ListModel({{am},
                   {vs},
                   {am, vs},
                   {am, 10},
                   {vs, 11},
                   {am, 11},
                   {vs, 10},
                   {vs, 2},
                   {am, 2},
                   {am, 6},
                   {vs, 6},
                   {am, 7}},
                  false);
        w.ModelList()->RefreshAndSelectFirst();
        QCOMPARE(report->item(6, 2)->text(), QString("unacceptable estimate"));
        QCOMPARE(report->item(14, 0)->text(), QString("a1 \u00B7 am"));
        QVERIFY(report->verticalScrollBar()->maximum() > 0);
        QVERIFY2(PValuesInView(report), qPrintable(ReportColumns(report)));
    }

    // A Randomly Iterated search of family 2 on the cars with no stored layout: labels such as
    // "a6 · (1/3)^(qsec)" and p values such as "0.0000154134", wider than the plain names above.
    void reportOfASearchShowsTheCoefficientsThroughTheirPValues() {
        StartWindow();
        AnswerInputData(Choice({0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0));
        window_->setWindowState(Qt::WindowNoState);
        window_->resize(1280, 720);
        window_->show();
        session_->Rng.seed(4);
        OpenThroughToolbar(CopyFixture("import/mtcars.csv", "mtcars.csv"));
        if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("the window is not exposed");
        MainWindow& w = *window_;
        SetSearchOption(session_->Settings, 2);
        w.Control<QAction>("FindI")->trigger();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QVERIFY(session_->List.ModelCount > 1);

        auto* report = w.Control<QTableWidget>("StringGrid1");
        const int header = 13;
        QCOMPARE(report->item(header, 4)->text(), QString("P > |t|"));
        QString label, p;
        for (int r = header + 1; r < report->rowCount(); ++r) {
            if (report->item(r, 0)->text().contains(")^(")) label = report->item(r, 0)->text();
            if (report->item(r, 4)->text().startsWith("0.0000")) p = report->item(r, 4)->text();
        }
        QVERIFY2(!label.isEmpty() && p.size() >= 12, qPrintable(label + " " + p));

        auto whole = [&](int column) {
            for (int r = 0; r < report->rowCount(); ++r)
                if (report->columnSpan(r, column) == 1 &&
                    report->sizeHintForIndex(report->model()->index(r, column)).width() >
                        report->columnWidth(column))
                    return false;
            return true;
        };
        QVERIFY2(PValuesInView(report), qPrintable(ReportColumns(report)));
        for (int c = 1; c <= 4; ++c) QVERIFY2(whole(c), qPrintable(ReportColumns(report)));
        // A label the column cuts reads whole in its tooltip.
        for (int r = 0; r < report->rowCount(); ++r)
            QCOMPARE(report->item(r, 0)->toolTip(), report->item(r, 0)->text());

        // A wider report gives the labels their whole width back; a narrower one takes it again.
        auto* splitter = w.Control<QSplitter>("Splitter1");
        const QList<int> sizes = splitter->sizes();
        splitter->setSizes({sizes[0] - 300, sizes[1] + 300});
        QCoreApplication::processEvents();
        QVERIFY2(whole(0) && PValuesInView(report), qPrintable(ReportColumns(report)));
        splitter->setSizes(sizes);
        QCoreApplication::processEvents();
        QVERIFY2(PValuesInView(report), qPrintable(ReportColumns(report)));
    }

    void clickingAModelKeepsTheKeyColumnsInView() {
        MainWindow& w = StartWithData();
        auto* list = w.Control<QTableWidget>("StringGrid2");
        // The whole equation as the Model cell's tooltip.
        QCOMPARE(list->item(0, 3)->toolTip(), list->item(0, 3)->text());
        const QString longModel = "y = a0 + " + QString("a1*x1^2*x2^3 + ").repeated(80) + "a2*x2";
        list->item(0, 3)->setText(longModel);
        list->resizeColumnToContents(3);
        QCoreApplication::processEvents();
        QScrollBar* bar = list->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        // Per-pixel scrolling: the middle of a wide Model text can be reached.
        QCOMPARE(list->horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);

        const QRect cell = list->visualRect(list->model()->index(0, 3));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(list->currentColumn(), 3);
        QCOMPARE(bar->value(), 0);

        list->setFocus();
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
    }

    void chartHasRoomForReadableAxesAt1280x720() {
        MainWindow& w = StartWithCars();
        auto* chart = w.Control<GraphChart>("Chart1");
        auto* kinds = w.Control<QComboBox>("RadioGroup11");
        QVERIFY(chart && kinds);
        // Observed vs Predicted, then the quantile plot with its verdicts above the chart.
        for (int item : {0, 4}) {
            kinds->setCurrentIndex(item);
            emit kinds->activated(item);
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            const QRectF plot = chart->Chart()->plotArea();
            // The chart shortens what it has no room for with "...".
            QStringList texts;
            bool cut = false, titleWhole = false;
            for (QGraphicsItem* g :
                 chart->findChild<QGraphicsView*>("ChartView")->scene()->items()) {
                auto* text = dynamic_cast<QGraphicsTextItem*>(g);
                if (!text || !text->isVisible()) continue;
                texts << text->toPlainText();
                cut = cut || text->toPlainText().endsWith("...");
                titleWhole = titleWhole || text->toPlainText() == chart->AxisY()->titleText();
            }
            const QString what = QString("item %1: plot %2x%3 in a chart of %4, texts %5")
                                     .arg(item)
                                     .arg(plot.width())
                                     .arg(plot.height())
                                     .arg(chart->height())
                                     .arg(texts.join('|'));
            QVERIFY2(plot.height() >= (item == 4 ? 160 : 200), qPrintable(what));
            QVERIFY2(titleWhole && !cut, qPrintable(what));
        }
    }

    void equationStripAtItsCapShowsWholeLines() {
        MainWindow& w = StartWithCars();
        auto* memo = w.Control<QLabel>("Memo2");
        auto* strip = w.Control<QScrollArea>("Memo2Area");
        // The equation of a model with 60 predictors.
        QString equation = "mpg = a0";
        for (int k = 1; k <= 60; ++k) equation += QString("  + a%1 \u00B7 predictor%1").arg(k);
        memo->setText(equation);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QVERIFY(strip->verticalScrollBar()->maximum() > 0);  // capped: the rest scrolls
        const int line = memo->fontMetrics().lineSpacing();
        const int above = memo->contentsRect().top() + memo->margin();
        const int shown = strip->viewport()->height() - above;
        QVERIFY2(
            shown >= line && shown % line == 0,
            qPrintable(QString("%1 pixels of text in view, lines of %2").arg(shown).arg(line)));
        QVERIFY(strip->parentWidget()->height() <= 2 * w.Control<QWidget>("Panel1")->height());
    }

    void longEquationScrolls() {
        MainWindow& w = StartWithData();
        auto* memo = w.Control<QLabel>("Memo2");
        auto* area = w.Control<QScrollArea>("Memo2Area");
        QVERIFY(area && area->widget() == memo);
        memo->setText("y = a0 + " + QString("a1*x1^2*x2^3 + ").repeated(150) + "a2*x2");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The strip stops growing at twice the toolbar's height; the rest scrolls.
        QVERIFY(SettleEvents());
        QVERIFY(memo->height() > area->viewport()->height());
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
    }
};

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
