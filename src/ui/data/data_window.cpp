/*
 * Shows the session's data as two tables, a normal and a full data view, each in its own tab, and
 * lets the user copy the shown table to the clipboard or save it as delimited text. DataGridModel
 * hides its table's first row, which feeds the horizontal header, and shifts every cell request
 * down by one. DataWindow builds both models up front under a wait cursor and adds the normal page
 * first, so tab indices 0 and 1 match what Grid and ActiveGrid expect. Copy from the toolbar and
 * Copy from each grid's context menu run the same handler.
 */
#include "ui/data/data_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/errors.h"
#include "export/delimited_text.h"
#include "ui/common/dialogs.h"
#include "ui/common/drawn_text.h"
#include "ui/common/elided_text.h"
#include "ui/common/grid_clipboard.h"
#include "ui/common/override_cursor.h"

namespace velmora {

namespace {

const char* const kCopyFailedText = " Copy to the Clipboard failed!";
// Caption and pattern pairs separated by '|'. SpeedButton2Click treats the second pair (filter
// index 2) as the text-file choice.
const char* const kGridExportFilter = "CSV file|*.csv|Text file|*.txt";

// A flat tool button with its caption under a standard icon. The icon comes from the parent's
// style, so parent must not be null.
QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

DataGridModel::DataGridModel(Session& s, DataViewKind kind, QObject* parent)
    : QAbstractTableModel(parent), table_(s, kind) {}

// Table row 0 holds the headers, so the model has one row fewer than the table. A valid parent
// gets no rows, which keeps the model flat.
int DataGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_.RowCount() - 1);
}

int DataGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_.ColumnCount());
}

// Model row r reads table row r + 1, past the header row. For example, the first visible row (0)
// shows table row 1. Every cell is right-aligned.
QVariant DataGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole)
        return DrawnName(
            table_.Cell(static_cast<size_t>(index.row()) + 1, static_cast<size_t>(index.column())));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// Only horizontal sections within the table's columns have headers. The display text joins the
// drawn name and its trailing words, while kNameRole and kWordsRole return the two separately for
// a header view that draws them apart.
QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        static_cast<size_t>(section) >= table_.ColumnCount())
        return {};
    const auto col = static_cast<size_t>(section);
    const std::string_view words = table_.HeaderWords(col);
    switch (role) {
        case Qt::DisplayRole:
            return DrawnName(table_.HeaderName(col)) +
                   QString::fromUtf8(words.data(), qsizetype(words.size()));
        case kNameRole:
            return NameRoleValue(table_.HeaderName(col));
        case kWordsRole:
            return QString::fromUtf8(words.data(), qsizetype(words.size()));
        default:
            return {};
    }
}

DataWindow::DataWindow(Session& s, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), s_(s), dialogs_(dialogs) {
    setObjectName("DataFrm");
    setWindowTitle("Data");
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1080, 608);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    auto* buttons = new QHBoxLayout(panel1);
    auto* close =
        makeButton(panel1, "SpeedButton3", "Close", "Close", QStyle::SP_DialogCloseButton);
    auto* copy =
        makeButton(panel1, "SpeedButton1", "Copy", "Copy", QStyle::SP_FileDialogDetailedView);
    auto* save =
        makeButton(panel1, "SpeedButton2", "Save", "Save to file", QStyle::SP_DialogSaveButton);
    buttons->addWidget(close);
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addStretch(1);
    layout->addWidget(panel1);

    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");
    layout->addWidget(pages_, 1);

    // Busy while the headers are built; the cells wait until they are shown.
    OverrideCursor cursor;
    cursor.Set(Qt::WaitCursor);
    full_ = new DataGridModel(s, DataViewKind::Full, this);
    normal_ = new DataGridModel(s, DataViewKind::Normal, this);
    cursor.Restore();

    // Each page holds a table view over one model. Its context-menu Copy runs the same handler as
    // the toolbar button, which copies the current page.
    auto addPage = [&](const char* page, const char* title, const char* grid,
                       DataGridModel* model) {
        auto* tab = new QWidget(pages_);
        tab->setObjectName(page);
        auto* tabLayout = new QVBoxLayout(tab);
        tabLayout->setContentsMargins(0, 0, 0, 0);
        auto* view = new QTableView(tab);
        view->setObjectName(grid);
        // A header cut to its column keeps the words after the name (" (predicted)").
        auto* header = new NameHeaderView(Qt::Horizontal, view);
        // As the view's own header: a click selects the column.
        header->setSectionsClickable(true);
        header->setHighlightSections(true);
        view->setHorizontalHeader(header);
        view->setModel(model);
        view->verticalHeader()->hide();
        view->horizontalHeader()->setDefaultSectionSize(100);
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        // Fixed row heights: the view need not measure a hundred thousand rows.
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->setSelectionMode(QAbstractItemView::ContiguousSelection);
        view->setShowGrid(true);
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* item = new QAction("Copy", view);
        item->setObjectName(QString(grid) + "Copy");
        connect(item, &QAction::triggered, this, &DataWindow::SpeedButton1Click);
        view->addAction(item);
        tabLayout->addWidget(view);
        pages_->addTab(tab, title);
    };
    // The normal page must be tab 0 and the full page tab 1, because Grid and ActiveGrid depend on
    // that order.
    addPage("TabSheet1", "Normal data view", "StringGrid4", normal_);
    addPage("TabSheet2", "Full data view", "StringGrid5", full_);

    connect(close, &QToolButton::clicked, this, &QDialog::close);
    connect(copy, &QToolButton::clicked, this, &DataWindow::SpeedButton1Click);
    // Errors thrown by Save, such as a failed write, end in an error dialog here. Copy catches its
    // own errors.
    connect(save, &QToolButton::clicked, this, [this] {
        try {
            SpeedButton2Click();
        } catch (const std::exception& e) {
            dialogs_.Error(this,
                           QString::fromStdString(ErrorText(e, "The file could not be written.")));
        }
    });
}

// Any page number other than 0 gives the full view.
DataGridModel* DataWindow::Grid(int page) const { return page == 0 ? normal_ : full_; }

const DataGridModel& DataWindow::ActiveGrid() const {
    return pages_->currentIndex() == 1 ? *full_ : *normal_;
}

// The active page's grid goes on the clipboard as mime data, and release hands ownership to the
// clipboard. Any failure ends in one error text. The wait cursor is restored first, so the dialog
// is not shown under it.
void DataWindow::SpeedButton1Click() {
    OverrideCursor cursor;
    cursor.Set(Qt::WaitCursor);
    try {
        QClipboard* clipboard = QApplication::clipboard();
        if (!clipboard) throw std::runtime_error("no clipboard");
        clipboard->setMimeData(GridMimeData(ActiveGrid().Table().Grid()).release());
    } catch (...) {
        cursor.Restore();
        dialogs_.Error(this, kCopyFailedText);
    }
}

// Asks for a file name, then writes the active page. The delimiter depends on the chosen filter
// (index 2 is text) and the session's decimal separator. A cancelled dialog, an empty name or a
// zero delimiter returns without writing. A write error propagates to the Save button's handler.
void DataWindow::SpeedButton2Click() {
    FileDialogRequest request;
    request.title = "Save";
    request.filter = kGridExportFilter;
    request.filterIndex = 1;
    request.defaultSuffix = "csv";
    request.confirmOverwrite = true;
    const FileDialogAnswer answer = dialogs_.SaveFileName(this, request);
    if (!answer.accepted || answer.fileName.isEmpty()) return;
    const char delimiter = ExportDelimiter(answer.filterIndex == 2, s_.App.DecimalSep);
    if (delimiter == '\0') return;
    OverrideCursor cursor;
    cursor.Set(Qt::WaitCursor);
    SaveDelimitedFile(answer.fileName.toStdString(), ActiveGrid().Table().Grid(), delimiter);
}

}  // namespace velmora
