#include "ui/common/dialogs.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

#include "ui/common/app_info.h"

namespace velmora {

namespace {

// A break opportunity that takes no room.
constexpr QChar kBreak(0x200B);

// A run of text without a break opportunity (a quoted cell of 100 wide characters, a long path)
// can be wider than a message box grows, and the box would cut it off, the "…" and closing quote
// that show it was shortened with it. Runs wider than `widest` pixels get kBreak between their
// characters so that the label wraps them; everything else is left as it is.
QString Breakable(const QString& text, const QFontMetrics& metrics, int widest) {
    QString out;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = lines.toNextBoundary();
        if (to <= from) to = text.size();
        const QString run = text.mid(from, to - from);
        from = to;
        if (metrics.horizontalAdvance(run) <= widest) {
            out += run;
            continue;
        }
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, run);
        qsizetype start = 0;
        for (qsizetype end = characters.toNextBoundary(); end > start;
             end = characters.toNextBoundary()) {
            if (start > 0) out += kBreak;
            out += run.mid(start, end - start);
            start = end;
        }
    }
    return out;
}

// Sets the box's text as plain text, its runs made breakable when they are wider than half the
// width a wrapping box starts from (the narrower of half the screen and 500 pixels), so they fit
// inside its label whatever its icon and margins take.
void SetBoxText(QMessageBox& box, const QString& text) {
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 800;
    const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    const QFontMetrics metrics = label ? label->fontMetrics() : box.fontMetrics();
    // Messages quote what files hold; a cell reading "<b>" is shown as it is, not as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(Breakable(text, metrics, std::min(screenWidth / 2, 500) / 2));
}

// Runs the box. What is copied from its text leaves out the break opportunities SetBoxText put
// in, so a file name pastes as it is.
int ExecBox(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (label && clipboard) {
        QObject::connect(clipboard, &QClipboard::changed, &box,
                         [clipboard, label](QClipboard::Mode mode) {
                             const QString copied = clipboard->text(mode);
                             if (label->hasSelectedText() && copied.contains(kBreak))
                                 clipboard->setText(QString(copied).remove(kBreak), mode);
                         });
    }
    return box.exec();
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, kAppTitle, QString(), QMessageBox::Ok, parent);
    SetBoxText(box, text);
    // File names and web addresses in a message can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    ExecBox(box);
}

FileDialogAnswer RunFileDialog(QWidget* parent, const FileDialogRequest& request,
                               QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, request.title, request.directory);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave && !request.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
    const QStringList filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = std::clamp(request.filterIndex, 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);

    FileDialogAnswer answer;
    answer.filterIndex = request.filterIndex;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
    answer.accepted = true;
    answer.fileName = dialog.selectedFiles().constFirst();
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0) answer.filterIndex = static_cast<int>(chosen) + 1;
    return answer;
}

}  // namespace

QStringList QtNameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        const QString suffix = "(" + patterns + ")";
        out << (description.endsWith(suffix) ? description : description + " " + suffix);
    }
    return out;
}

void QtDialogs::Error(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Critical, text);
}

void QtDialogs::Warning(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Warning, text);
}

void QtDialogs::Information(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Information, text);
}

bool QtDialogs::ConfirmYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, kAppTitle, QString(), QMessageBox::Yes | QMessageBox::No,
                    parent);
    SetBoxText(box, text);
    box.setDefaultButton(QMessageBox::Yes);
    return ExecBox(box) == QMessageBox::Yes;
}

int QtDialogs::Question(QWidget* parent, const QString& text, const QStringList& buttons,
                        int defaultButton) {
    // The program's own questions carry no icon and no caption.
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::NoButton, parent);
    SetBoxText(box, text);
    std::vector<QAbstractButton*> added;
    for (const QString& caption : buttons)
        added.push_back(box.addButton(caption, QMessageBox::AcceptRole));
    if (defaultButton >= 0 && defaultButton < static_cast<int>(added.size()))
        box.setDefaultButton(static_cast<QPushButton*>(added[static_cast<size_t>(defaultButton)]));
    // Without an escape button a box of several accept buttons ignores Esc and its close
    // button; a hidden one lets both close the box without choosing.
    QAbstractButton* dismiss = box.addButton(QMessageBox::Cancel);
    dismiss->hide();
    box.setEscapeButton(dismiss);
    ExecBox(box);
    for (size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i]) return static_cast<int>(i);
    return -1;
}

FileDialogAnswer QtDialogs::OpenFileName(QWidget* parent, const FileDialogRequest& request) {
    return RunFileDialog(parent, request, QFileDialog::AcceptOpen);
}

FileDialogAnswer QtDialogs::SaveFileName(QWidget* parent, const FileDialogRequest& request) {
    return RunFileDialog(parent, request, QFileDialog::AcceptSave);
}

}  // namespace velmora
