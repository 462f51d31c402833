#include "app/result_grids.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/term_label.h"
#include "engine/fit_model.h"
#include "engine/sensitivity.h"
#include "search/model_list.h"
#include "search/model_selection.h"
#include "ui/common/drawn_text.h"
#include "ui/common/tip_text.h"
#include "ui/widgets/radio_group.h"

namespace velmora {

namespace {

constexpr int kReportLabelColumnMax = 250;
// How narrow the label column may become to keep the numbers through "P > |t|" in view: a
// coefficient's name and the start of its factors.
constexpr int kReportLabelColumnMin = 100;
constexpr int kReportKeyColumns = 5;  // labels, values, standard errors, t and p
// The verdict on the relative error, (2, 6): the cells to its right are always empty.
constexpr int kVerdictRow = 6;
constexpr int kVerdictColumn = 2;
constexpr int kVerdictSpan = 3;

constexpr int kListModelColumn = 3;
constexpr int kListDescriptionColumn = 4;

// Which tooltip a cell has: none of its own, its text wrapped to the screen (TipText), or that
// only while its column is narrower than the text.
enum class Tip { None, Wrapped, WhenCut };

int ItemTypeOf(Tip tip) {
    return tip == Tip::None ? QTableWidgetItem::Type
                            : QTableWidgetItem::UserType + (tip == Tip::Wrapped ? 1 : 2);
}

// Wrapping lays a text out a character at a time, which for a list of thousands of long
// equations, or a report of long term labels, costs many times what drawing the cells in view
// does: a cell's tooltip is made when it is asked for (shown), not when the cell is filled.
class TipItem : public QTableWidgetItem {
  public:
    explicit TipItem(Tip tip) : QTableWidgetItem(ItemTypeOf(tip)) {}
    QVariant data(int role) const override {
        if (role != Qt::ToolTipRole) return QTableWidgetItem::data(role);
        const QTableWidget* grid = tableWidget();
        if (type() == ItemTypeOf(Tip::WhenCut)) {
            if (!grid) return QVariant();
            const QModelIndex index = grid->model()->index(grid->row(this), grid->column(this));
            if (grid->sizeHintForIndex(index).width() <= grid->columnWidth(index.column()))
                return QVariant();
        }
        return TipText(text(), grid);
    }
    QTableWidgetItem* clone() const override { return new TipItem(*this); }
};

// The cell shows `drawn` (names cut) and records `source` when it may not show the whole. Its
// item has the tooltip `tip`, made anew when it has another.
void setCellText(QTableWidget* grid, int row, int column, std::string_view drawn,
                 const QVariant& source = QVariant(), bool namesWhole = true, Tip tip = Tip::None) {
    QTableWidgetItem* item = grid->item(row, column);
    if (!item || item->type() != ItemTypeOf(tip)) {
        item = tip == Tip::None ? new QTableWidgetItem : new TipItem(tip);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        SetDrawnItemText(item, drawn, source, namesWhole);
        grid->setItem(row, column, item);
        return;
    }
    SetDrawnItemText(item, drawn, source, namesWhole);
}

const std::string& cellOf(const CellTexts& cells, size_t r, size_t c) {
    static const std::string empty;
    return r < cells.size() && c < cells[r].size() ? cells[r][c] : empty;
}

// Every cell as `cells` has it; `sourceAt`(r, c) gives what a cell built of names records and
// `tipAt`(r, c) its tooltip.
template <class SourceAt, class TipAt>
void setAllCells(QTableWidget* grid, const CellTexts& cells, int columns, bool namesWhole,
                 SourceAt sourceAt, TipAt tipAt) {
    grid->setColumnCount(columns);
    grid->setRowCount(static_cast<int>(cells.size()));
    for (size_t r = 0; r < cells.size(); ++r)
        for (int c = 0; c < columns; ++c)
            setCellText(grid, static_cast<int>(r), c, cellOf(cells, r, size_t(c)),
                        sourceAt(r, size_t(c)), namesWhole, tipAt(r, size_t(c)));
}

CellStyleDelegate* styleDelegate(QTableWidget* grid) {
    if (auto* d = qobject_cast<CellStyleDelegate*>(grid->itemDelegate())) return d;
    auto* d = new CellStyleDelegate({}, grid);
    grid->setItemDelegate(d);
    return d;
}

std::string cellText(const QModelIndex& index, int row, int column) {
    return index.model()->index(row, column).data().toString().toStdString();
}

// Restores the cursor when the scope ends, thrown out of or not.
class CursorScope {
  public:
    CursorScope(const std::function<void()>& busy, std::function<void()> restore)
        : restore_(std::move(restore)) {
        if (busy) busy();
    }
    ~CursorScope() {
        if (restore_) restore_();
    }
    CursorScope(const CursorScope&) = delete;
    CursorScope& operator=(const CursorScope&) = delete;

  private:
    std::function<void()> restore_;
};

// Holds a widget's repainting for the scope, as it was before.
class UpdatesHeld {
  public:
    explicit UpdatesHeld(QWidget* w) : w_(w), was_(w->updatesEnabled()) {
        w_->setUpdatesEnabled(false);
    }
    ~UpdatesHeld() { w_->setUpdatesEnabled(was_); }
    UpdatesHeld(const UpdatesHeld&) = delete;
    UpdatesHeld& operator=(const UpdatesHeld&) = delete;

  private:
    QWidget* w_;
    bool was_;
};

// The report is read by its columns through "P > |t|". When the pane is narrower than they are,
// the label column gives up width, down to kReportLabelColumnMin, and its texts are cut with "…"
// (whole in their tooltips); the number columns keep the width of their texts. Fitted again
// whenever the viewport changes width, so a wider pane gives the labels their room back.
class LabelColumnFit : public QObject {
  public:
    static LabelColumnFit* Of(QTableWidget* grid) {
        if (auto* fit = dynamic_cast<LabelColumnFit*>(
                grid->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)))
            return fit;
        return new LabelColumnFit(grid);
    }
    // `width`: what the labels need, the widest of them up to kReportLabelColumnMax.
    void Fit(int width) {
        natural_ = width;
        Apply();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize && natural_ >= 0) Apply();
        return false;
    }

  private:
    static constexpr const char* kName = "LabelColumnFit";
    explicit LabelColumnFit(QTableWidget* grid) : QObject(grid), grid_(grid) {
        setObjectName(kName);
        grid->viewport()->installEventFilter(this);
    }
    void Apply() {
        int numbers = 0;
        for (int c = 1; c < kReportKeyColumns; ++c) numbers += grid_->columnWidth(c);
        const int room = grid_->viewport()->width() - numbers;
        const int width = std::clamp(room, std::min(kReportLabelColumnMin, natural_), natural_);
        if (grid_->columnWidth(0) != width) grid_->setColumnWidth(0, width);
    }

    QTableWidget* grid_;
    int natural_ = -1;
};

// The advances of many short texts as the font lays them out. A number's is the sum of its
// characters' advances and of the kerning of each pair of them, each shaped once (fonts adjust
// digits, signs and separators by pairs at most); any other text is shaped whole, once.
class AdvanceTable {
  public:
    explicit AdvanceTable(const QFont& font) : metrics_(font) {
        chars_.fill(kUnknown);
        pairs_.fill(kUnknown);
    }
    qreal Of(const QString& text) {
        qreal sum = 0;
        int before = -1;
        for (const QChar ch : text) {
            const int c = numberIndex(ch);
            if (c < 0) return other(text);
            qreal& advance = chars_[size_t(c)];
            if (advance == kUnknown) advance = metrics_.horizontalAdvance(ch);
            sum += advance;
            if (before >= 0) {
                qreal& kerning = pairs_[size_t(before) * kNumberChars.size() + size_t(c)];
                if (kerning == kUnknown) {
                    const QString pair = QChar(kNumberChars[size_t(before)]) + QString(ch);
                    kerning = metrics_.horizontalAdvance(pair) - chars_[size_t(before)] - advance;
                }
                sum += kerning;
            }
            before = c;
        }
        return sum;
    }

  private:
    static constexpr std::string_view kNumberChars = "0123456789+-.,Ee";
    static constexpr qreal kUnknown = std::numeric_limits<qreal>::lowest();
    static int numberIndex(QChar ch) {
        const size_t i =
            ch.unicode() < 128 ? kNumberChars.find(char(ch.unicode())) : std::string_view::npos;
        return i == std::string_view::npos ? -1 : static_cast<int>(i);
    }
    qreal other(const QString& text) {
        auto known = others_.find(text);
        if (known == others_.end()) known = others_.insert(text, metrics_.horizontalAdvance(text));
        return *known;
    }

    QFontMetricsF metrics_;
    std::array<qreal, kNumberChars.size()> chars_;
    std::array<qreal, kNumberChars.size() * kNumberChars.size()> pairs_;
    QHash<QString, qreal> others_;
};

// Resize-to-contents measures only the thousand rows about the view (the header's
// resizeContentsPrecision): a list refilled while it stands at its end would be fitted to its
// oldest ids and cut the newest at its top. Its short number columns are fitted over every row:
// each text's advance picks the widest, whose size the delegate gives as resize-to-contents
// does, so the width is the one resize-to-contents gives when it sees every row, at a fraction
// of its cost.
void fitColumnToEveryRow(QTableWidget* grid, int column) {
    grid->ensurePolished();
    AdvanceTable table(grid->font());
    const int rows = grid->rowCount();
    std::vector<qreal> advances(static_cast<size_t>(rows));
    qreal widest = 0;
    for (int r = 0; r < rows; ++r) {
        const QTableWidgetItem* item = grid->item(r, column);
        const qreal advance = item ? table.Of(item->text()) : 0;
        advances[static_cast<size_t>(r)] = advance;
        widest = std::max(widest, advance);
    }
    // Texts of one advance are drawn alike; the pixel of slack covers rounding.
    std::vector<qreal> measured;
    int width = 0;
    for (int r = 0; r < rows; ++r) {
        const qreal advance = advances[static_cast<size_t>(r)];
        if (advance < widest - 1 ||
            std::find(measured.begin(), measured.end(), advance) != measured.end())
            continue;
        measured.push_back(advance);
        width = std::max(width, grid->sizeHintForIndex(grid->model()->index(r, column)).width());
    }
    if (grid->showGrid()) ++width;
    grid->setColumnWidth(column,
                         std::max(width, grid->horizontalHeader()->sectionSizeHint(column)));
}

}  // namespace

CellStyleDelegate::CellStyleDelegate(StyleFor styleFor, QObject* parent)
    : QStyledItemDelegate(parent), styleFor_(std::move(styleFor)) {}

void CellStyleDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!styleFor_ || !index.isValid()) return;
    const CellStyle style = styleFor_(index);
    if (style.background) option->backgroundBrush = QColor::fromRgb(*style.background);
    if (style.foreground)
        option->palette.setColor(QPalette::Text, QColor::fromRgb(*style.foreground));
    if (style.bold || style.italic) {
        if (style.bold) option->font.setBold(true);
        if (style.italic) option->font.setItalic(true);
        option->fontMetrics = QFontMetrics(option->font);
    }
}

void FillReportGrid(QTableWidget* grid, Session& s) {
    // The cells as drawn; the label column's texts record their term (0: Y's header).
    const CellTexts cells = ReportCells(s, kDrawnNameChars);
    std::vector<QVariant> labelSource(cells.size());
    if (size_t(kReportHeaderRow) < cells.size()) labelSource[kReportHeaderRow] = 0;
    for (int32_t k = 2; k <= s.Model.CoefCount; ++k) {
        const int row = ReportRowOfTerm(s.Model, k);
        if (row >= 0 && size_t(row) < cells.size()) labelSource[size_t(row)] = k;
    }
    // The label column may be narrowed below its texts: every label has its tooltip.
    setAllCells(
        grid, cells, kReportColumns, NamesDrawnWhole(s.Data),
        [&labelSource](size_t r, size_t c) { return c == 0 ? labelSource[r] : QVariant(); },
        [](size_t, size_t c) { return c == 0 ? Tip::Wrapped : Tip::None; });
    const Session* session = &s;
    styleDelegate(grid)->SetStyleFor([session](const QModelIndex& index) {
        // The verdict colours follow the verdict shown, not a statistic that may have moved on.
        return ReportCellStyle(*session, index.column(), index.row(), cellText(index, 6, 2));
    });
    // A note reads across the whole row instead of being cut by the label column.
    const bool note = !cells[kReportNoteRow][0].empty();
    if (note)
        grid->setSpan(kReportNoteRow, 0, 1, kReportColumns);
    else if (grid->columnSpan(kReportNoteRow, 0) > 1)
        grid->setSpan(kReportNoteRow, 0, 1, 1);
    // At most 999 terms and 14 more rows: a few past the thousand rows resize-to-contents
    // measures about the view, so a report scrolled to its end would not fit the statistics at
    // its top. Every row is measured instead.
    grid->horizontalHeader()->setResizeContentsPrecision(-1);
    grid->resizeColumnsToContents();
    if (grid->columnWidth(0) > kReportLabelColumnMax)
        grid->setColumnWidth(0, kReportLabelColumnMax);
    // The verdict reaches over the empty cells beside it instead of widening the standard
    // errors' column, which leaves room for the p values in a narrow pane.
    if (grid->rowCount() > kVerdictRow) {
        if (grid->columnSpan(kVerdictRow, kVerdictColumn) != kVerdictSpan)
            grid->setSpan(kVerdictRow, kVerdictColumn, 1, kVerdictSpan);
        int width = 0;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (r != kVerdictRow)
                width = std::max(
                    width, grid->sizeHintForIndex(grid->model()->index(r, kVerdictColumn)).width());
        grid->setColumnWidth(kVerdictColumn, width + (grid->showGrid() ? 1 : 0));
    }
    LabelColumnFit::Of(grid)->Fit(grid->columnWidth(0));
    grid->viewport()->update();
}

void FillCorrelationGrid(QTableWidget* grid, Session& s, ThreadPool* pool) {
    // Headers as drawn, each recording its index. A long name would widen its column past the
    // pane and push the matrix out of view: the header texts give up width as the report's
    // labels do, cut with "…", whole in a tooltip.
    const CellTexts cells = CorrelationCells(s, pool, kDrawnNameChars);
    setAllCells(
        grid, cells, static_cast<int>(cells.size()), NamesDrawnWhole(s.Data),
        [](size_t r, size_t c) {
            if (r == 0 && c > 0) return QVariant(qulonglong(c));
            if (c == 0 && r > 0) return QVariant(qulonglong(r));
            return QVariant();
        },
        [](size_t r, size_t c) { return r == 0 || c == 0 ? Tip::WhenCut : Tip::None; });
    const char sep = s.App.DecimalSep;
    styleDelegate(grid)->SetStyleFor([sep](const QModelIndex& index) {
        return CorrelationCellStyle(index.data().toString().toStdString(), index.column(),
                                    index.row(), sep);
    });
    grid->resizeColumnsToContents();
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->columnWidth(c) > kReportLabelColumnMax)
            grid->setColumnWidth(c, kReportLabelColumnMax);
    grid->viewport()->update();
}

void FillModelListGrid(QTableWidget* grid, Session& s, int sortKey, int maxListed) {
    const std::vector<int32_t> ids = ListRowOrder(s, sortKey, maxListed);
    const QSignalBlocker blocker(grid);
    const UpdatesHeld held(grid);
    if (grid->columnCount() < 6) grid->setColumnCount(6);
    const QString title = QString::fromStdString(MetricTitle(s));
    if (QTableWidgetItem* header = grid->horizontalHeaderItem(2))
        header->setText(title);
    else
        grid->setHorizontalHeaderItem(2, new QTableWidgetItem(title));

    grid->setRowCount(static_cast<int>(ids.size()));
    const bool whole = NamesDrawnWhole(s.Data);
    for (int r = 0; r < static_cast<int>(ids.size()); ++r) {
        const int32_t id = ids[static_cast<size_t>(r)];
        const auto texts = ModelListRowTexts(s, id, kDrawnNameChars);
        for (int c : {0, 1, 2, 5}) setCellText(grid, r, c, texts[static_cast<size_t>(c)]);
        // The model and the description record the id: the list's copies and files make their
        // whole texts. A long equation is cut by the column; its tooltip shows what the cell
        // holds, made when it is shown.
        setCellText(grid, r, kListModelColumn, texts[3], id, whole, Tip::Wrapped);
        setCellText(grid, r, kListDescriptionColumn, texts[4], id);
    }
    for (int c = 0; c < kListModelColumn; ++c) fitColumnToEveryRow(grid, c);
    // The model texts may be long: Qt's measure of the rows about the view bounds their cost.
    grid->resizeColumnToContents(kListModelColumn);
    grid->horizontalHeader()->setMinimumSectionSize(0);
    grid->setColumnWidth(4, 0);
    grid->setColumnHidden(5, true);
}

namespace {

std::optional<int64_t> sourceNumber(const QVariant& source) {
    bool ok = false;
    const qlonglong n = source.toLongLong(&ok);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

}  // namespace

WholeCells ReportWholeCells(Session& s) {
    // 0: Y's header ("NAME ="); k: the label of term k of the current model.
    auto term = [&s](const QVariant& source) -> std::optional<int32_t> {
        const auto k = sourceNumber(source);
        if (!k || *k < 0 || *k > s.Model.CoefCount || *k == 1) return std::nullopt;
        return static_cast<int32_t>(*k);
    };
    WholeCells w;
    w.session = &s;
    w.measure = [&s, term](const QVariant& source, int) -> std::optional<size_t> {
        const auto k = term(source);
        if (!k) return std::nullopt;
        return *k == 0 ? AddBytes(s.Data.YName.size(), 2) : TermLabelBytes(s, *k);
    };
    w.make = [&s, term](const QVariant& source, int) -> std::optional<std::string> {
        const auto k = term(source);
        if (!k) return std::nullopt;
        return *k == 0 ? s.Data.YName + " =" : TermLabel(s, *k);
    };
    return w;
}

WholeCells CorrelationWholeCells(Session& s) {
    auto header = [&s](const QVariant& source) -> std::optional<size_t> {
        const auto i = sourceNumber(source);
        if (!i || *i < 1 || *i > s.Model.CoefCount) return std::nullopt;
        return static_cast<size_t>(*i);
    };
    WholeCells w;
    w.session = &s;
    w.measure = [&s, header](const QVariant& source, int) -> std::optional<size_t> {
        const auto i = header(source);
        return i ? std::optional<size_t>(CorrelationHeaderBytes(s, *i)) : std::nullopt;
    };
    w.make = [&s, header](const QVariant& source, int) -> std::optional<std::string> {
        const auto i = header(source);
        return i ? std::optional<std::string>(CorrelationHeader(s, *i)) : std::nullopt;
    };
    return w;
}

WholeCells ModelListWholeCells(Session& s) {
    // Both the model (column 3) and the description (column 4) record the entry's id.
    auto entry = [&s](const QVariant& source, int column) -> std::optional<int32_t> {
        const auto id = sourceNumber(source);
        if (column != kListModelColumn && column != kListDescriptionColumn) return std::nullopt;
        if (!id || *id < 1 || *id > s.List.ModelCount) return std::nullopt;
        return static_cast<int32_t>(*id);
    };
    WholeCells w;
    w.session = &s;
    w.measure = [&s, entry](const QVariant& source, int column) -> std::optional<size_t> {
        const auto id = entry(source, column);
        if (!id) return std::nullopt;
        if (column == kListDescriptionColumn)
            return s.List.ListDescription[static_cast<size_t>(*id)].size();
        return ListModelTextBytes(s, *id, kFactorSeparator);
    };
    w.make = [&s, entry](const QVariant& source, int column) -> std::optional<std::string> {
        const auto id = entry(source, column);
        if (!id) return std::nullopt;
        if (column == kListDescriptionColumn)
            return s.List.ListDescription[static_cast<size_t>(*id)];
        return ListModelText(s, *id, kFactorSeparator);
    };
    return w;
}

WholeCells WholeCellsFor(Session& s, const QTableWidget* grid) {
    const QString name = grid ? grid->objectName() : QString();
    if (name == "StringGrid1") return ReportWholeCells(s);
    if (name == "StringGrid2") return ModelListWholeCells(s);
    if (name == "StringGrid3") return CorrelationWholeCells(s);
    return {};
}

size_t EquationWholeBytes(Session& s, const QLabel* label) {
    const auto source = sourceNumber(LabelSource(label));
    if (!source) return static_cast<size_t>(label->text().toUtf8().size());
    if (*source == 0) return ModelFormulaTextBytes(s);
    if (*source >= 1 && *source <= s.List.ModelCount)
        return ListModelTextBytes(s, static_cast<int32_t>(*source), kFactorSeparator);
    return static_cast<size_t>(label->text().toUtf8().size());
}

QString EquationWholeText(Session& s, const QLabel* label) {
    const auto source = sourceNumber(LabelSource(label));
    if (!source) return label->text();
    if (*source == 0) return QString::fromStdString(ModelFormulaText(s));
    if (*source >= 1 && *source <= s.List.ModelCount)
        return QString::fromStdString(
            ListModelText(s, static_cast<int32_t>(*source), kFactorSeparator));
    return label->text();
}

void ShowStatistics(Session& s, const StatisticsView& view) {
    const CursorScope cursor(view.busyCursor, view.restoreCursor);
    const int32_t P = s.Model.CoefCount;
    s.Stats.SARmse.resize(static_cast<size_t>(std::max(P, 0)) + 1);
    if (P > 2) ComputeSensitivity(s, view.pool);
    if (view.poll) view.poll();

    if (view.report) FillReportGrid(view.report, s);

    const bool canGrow = CanFitModel(P, s.Data.TrainCount);
    const bool oneFactor = P == 2 && s.Model.TermVars.rows() > 2 && s.Model.TermVars(2, 0) == 1;
    if (view.controls) {
        for (const char* name : {"AddBtn", "AddI", "AddBtn2", "Add2I"})
            view.controls->SetControlEnabled(name, canGrow);
        for (const char* name : {"FindBtn2", "FindBtn3", "Find2", "Find3"})
            view.controls->SetControlEnabled(name, !oneFactor);
    }
    if (view.showHint) {
        view.showHint("FindBtn2", !oneFactor);
        view.showHint("FindBtn3", !oneFactor);
    }

    if (view.fillGraph) view.fillGraph();
    if (view.poll) view.poll();
    if (view.correlation) FillCorrelationGrid(view.correlation, s, view.pool);
}

// ---------------------------------------------------------------------------------------------

ModelListController::ModelListController(Session& s, ThreadPool& pool, QTableWidget* grid,
                                         RadioGroup* sortChoice, RadioGroup* limitChoice,
                                         QLabel* equation, Hooks hooks, QObject* parent)
    : QObject(parent),
      s_(s),
      pool_(pool),
      grid_(grid),
      sortChoice_(sortChoice),
      limitChoice_(limitChoice),
      equation_(equation),
      hooks_(std::move(hooks)) {
    connect(grid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { onCurrentCellChanged(row, column); });
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { onCellClicked(row); });
    // The viewport is remembered rather than asked of the grid in eventFilter: the viewport still
    // receives events while the grid is being destroyed, when the grid can no longer be asked.
    viewport_ = grid_->viewport();
    viewport_->installEventFilter(this);
    if (sortChoice_)
        connect(sortChoice_, &RadioGroup::itemChanged, this, [this](int i) { onSortChanged(i); });
    if (limitChoice_)
        connect(limitChoice_, &RadioGroup::itemChanged, this, [this](int i) { onLimitChanged(i); });
}

void ModelListController::FillModelListGrid() {
    velmora::FillModelListGrid(grid_, s_, kSortById, s_.App.MaxListedModels);
    if (sortChoice_) {
        sortChoice_->SetItemText(2, QString::fromStdString(MetricTitle(s_)));
        programmatic([this] { sortChoice_->SetItemIndex(kSortById); });
    }
    SelectLoadedModelRow();
}

bool ModelListController::SelectLoadedModelRow() {
    // The rows were rewritten with the selection left at its row number; the equation commands
    // read the selected row, so it must show the model that is loaded. Moving there loads nothing.
    const int32_t loaded = s_.List.ModelId;
    if (loaded < 1 || grid_->currentRow() < 0) return false;
    if (SelectedId() == loaded) return true;
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const QTableWidgetItem* cell = grid_->item(r, 0);
        if (cell && cell->text().toInt() == loaded) {
            const QSignalBlocker blocker(grid_);
            grid_->setCurrentCell(r, std::max(grid_->currentColumn(), 0));
            return true;
        }
    }
    return false;
}

void ModelListController::LoadFirstRowUnlessShown() {
    if (grid_->rowCount() == 0) return;
    if (grid_->currentRow() != 0)
        SelectRow(1);  // loads row 1's model
    else if (SelectedId() != s_.List.ModelId)
        StringGrid2Click(false);
}

void ModelListController::StringGrid2Click(bool advancedSender, const std::function<void()>& poll) {
    const CursorScope cursor(hooks_.busyCursor, hooks_.restoreCursor);
    int32_t id = 0;
    const int row = grid_->currentRow();
    if (advancedSender && s_.Run.AdvancedModelId > 0) {
        id = s_.Run.AdvancedModelId;
    } else {
        if (row < 0) return;
        const QTableWidgetItem* idCell = grid_->item(row, 0);
        const QString text = idCell ? idCell->text() : QString();
        bool ok = false;
        id = text.toInt(&ok);
        if (!ok)
            throw std::invalid_argument("'" + text.toStdString() +
                                        "' is not a valid integer value");
    }
    if (!advancedSender && equation_) {
        const QTableWidgetItem* modelCell = grid_->item(row, 3);
        // A click on the label copies the whole equation, made from the entry the cell records.
        SetDrawnLabelText(equation_, modelCell ? modelCell->text() : QString(),
                          DrawnSource(modelCell));
        if (hooks_.equationChanged) hooks_.equationChanged();
    }
    ++loadsSincePress_;
    const bool removeEnabled = LoadListedModel(s_, id, pool_, poll);
    if (poll) poll();
    if (hooks_.setRemoveEnabled) hooks_.setRemoveEnabled(removeEnabled);
    if (hooks_.showStatistics) hooks_.showStatistics(poll);
}

void ModelListController::SelectRow(int row) {
    if (row < 1 || row > grid_->rowCount()) return;
    programmatic([&] { grid_->setCurrentCell(row - 1, std::max(grid_->currentColumn(), 0)); });
}

void ModelListController::SelectColumn(int column) {
    const int row = grid_->currentRow();
    if (row < 0 || column < 0 || column >= grid_->columnCount()) return;
    programmatic([&] { grid_->setCurrentCell(row, column); });
}

void ModelListController::SelectFirstRowAndLoad(bool advancedSender,
                                                const std::function<void()>& poll) {
    // The click below loads row 1 in any case; the two selections need not load it before.
    ++deferredLoads_;
    try {
        SelectRow(1);
        SelectColumn(0);
    } catch (...) {
        --deferredLoads_;
        throw;
    }
    --deferredLoads_;
    StringGrid2Click(advancedSender, poll);
}

void ModelListController::RefreshAndSelectFirst(bool advancedSender) {
    FillModelListGrid();
    SelectFirstRowAndLoad(advancedSender);
}

void ModelListController::SetSortChoice(int item) {
    if (sortChoice_) programmatic([&] { sortChoice_->SetItemIndex(item); });
}

void ModelListController::SelectLastRow() { SelectRow(grid_->rowCount()); }

int ModelListController::SelectedRow() const {
    const int row = grid_->currentRow();
    return row < 0 ? 0 : row + 1;
}

int ModelListController::SelectedId() const {
    const int row = grid_->currentRow();
    const QTableWidgetItem* cell = row < 0 ? nullptr : grid_->item(row, 0);
    return cell ? cell->text().toInt() : 0;
}

bool ModelListController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::MouseButtonPress) loadsSincePress_ = 0;
    return QObject::eventFilter(watched, event);
}

void ModelListController::onCurrentCellChanged(int row, int) {
    if (row < 0 || deferredLoads_ > 0) return;
    handle([this] { StringGrid2Click(false); });
}

void ModelListController::onCellClicked(int row) {
    // A click that moved the current cell has loaded the row already (on the press); only a click
    // on the current cell itself still has to.
    if (row < 0 || loadsSincePress_ > 0) return;
    handle([this] { StringGrid2Click(false); });
}

void ModelListController::onSortChanged(int item) {
    handle([this, item] {
        // The rows are rewritten in the new order rather than sorted in place: the same texts,
        // and the order comes from one comparator that is a strict weak ordering.
        if (item >= 0) velmora::FillModelListGrid(grid_, s_, item, s_.App.MaxListedModels);
        // Row 1 is selected and loaded after a sort, also when it was selected before and now
        // shows another model.
        LoadFirstRowUnlessShown();
    });
}

void ModelListController::onLimitChanged(int item) {
    handle([this, item] {
        static constexpr int32_t kLimits[] = {50, 500, 10000};
        if (item >= 0 && item < 3) s_.App.MaxListedModels = kLimits[item];
        FillModelListGrid();
        // The loaded model may now be cut off the list: row 1 is then shown instead.
        if (!SelectLoadedModelRow()) LoadFirstRowUnlessShown();
    });
}

void ModelListController::handle(const std::function<void()>& handler) {
    if (programmaticDepth_ > 0) {
        // Thrown through Qt's signal emission the exception would leave the grid mid-update: keep
        // it for the method that made the change.
        try {
            handler();
        } catch (...) {
            if (!pending_) pending_ = std::current_exception();
        }
        return;
    }
    if (hooks_.run)
        hooks_.run(handler);
    else
        handler();
}

void ModelListController::programmatic(const std::function<void()>& change) {
    ++programmaticDepth_;
    try {
        change();
    } catch (...) {
        if (--programmaticDepth_ == 0) pending_ = nullptr;
        throw;
    }
    --programmaticDepth_;
    if (programmaticDepth_ == 0 && pending_)
        std::rethrow_exception(std::exchange(pending_, nullptr));
}

}  // namespace velmora
