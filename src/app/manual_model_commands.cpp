// Manual Expand, Manual Reduce and Lock: each opens its dialog modally, reads it after OK and
// changes nothing after Cancel. Expand and Reduce list the model they make and load it from row 1
// of the list; Lock only changes flags (and with them the term Auto Reduce would remove next).
// None of them enters the busy state.
#include <QTableWidget>

#include "app/main_window.h"
#include "app/result_grids.h"
#include "app/window_search_host.h"
#include "search/manual_expand.h"
#include "search/manual_reduce.h"
#include "search/term_locks.h"
#include "ui/search/expand_dialog.h"
#include "ui/search/lock_dialog.h"
#include "ui/search/reduce_dialog.h"

namespace velmora {

namespace {

// The dialogs' Help buttons; a page that cannot be opened is reported and the dialog stays.
template <class Dialog>
QMetaObject::Connection ConnectHelp(MainWindow& window, Dialog& dialog) {
    return QObject::connect(&dialog, &Dialog::HelpRequested, &window,
                            [&window](const QString& page) {
                                window.RunCommand([&window, page] { window.OpenHelpPage(page); });
                            });
}

}  // namespace

void MainWindow::AddBtn2Click(SearchSender sender) {
    if (session_.List.ModelCount == 0) return;
    if (!BeginManualExpand(session_)) return;
    // Made for this command only, so its lists and check marks start empty every time.
    ExpandDialog dialog(session_, this);
    ConnectHelp(*this, dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::vector<TermFactor> factors = dialog.Factors();
    SearchHostImpl host(*this);
    AppendExpandedModel(session_, host, sender, factors);
}

ReduceDialog& MainWindow::ReduceForm() {
    if (!forms_.reduceFrm) forms_.reduceFrm = new ReduceDialog(session_, this);
    // A copy of its equation refused for its size is told as the window tells its refusals.
    if (reduceCopyWatched_ != forms_.reduceFrm) {
        connect(forms_.reduceFrm, &ReduceDialog::CopyRefused, this,
                [this](const QString& message) { dialogs_.Error(this, message); });
        reduceCopyWatched_ = forms_.reduceFrm;
    }
    return *forms_.reduceFrm;
}

void MainWindow::Remove2BtnClick(SearchSender sender) {
    if (session_.List.ModelCount == 0) return;
    ReduceDialog& dialog = ReduceForm();
    dialog.Fill();
    const QMetaObject::Connection help = ConnectHelp(*this, dialog);
    const int result = dialog.exec();
    disconnect(help);
    if (result != QDialog::Accepted) return;
    SearchHostImpl host(*this);
    AppendReducedModel(session_, host, sender, dialog.Checked());
}

void MainWindow::AddBtn3Click() {
    if (session_.List.ModelCount == 0) return;
    LockDialog dialog(session_, this);
    ConnectHelp(*this, dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    ApplyRemoveCommand(ApplyLocks(session_, dialog.Checked()));
    // No refit: the report is rewritten from the statistics as they stand, so that the locked
    // labels and the removal suggestions follow the new flags at once.
    if (auto* report = Control<QTableWidget>("StringGrid1")) FillReportGrid(report, session_);
}

}  // namespace velmora
