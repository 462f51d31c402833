// Message boxes and file dialogs behind one small interface, so every command that asks or
// informs the user can run offscreen in a test with a recording double in place of QtDialogs.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace velmora {

// A file dialog request. `filter` uses pairs separated by "|": "CSV file|*.csv|Text file|*.txt",
// several patterns of one pair separated by ";". Filter indices count from 1.
struct FileDialogRequest {
    QString title;
    QString filter;
    int filterIndex = 1;
    QString directory;             // empty: the dialog's own choice
    QString fileName;              // preselected name, may be empty
    QString defaultSuffix;         // without the dot, e.g. "csv"; empty: none
    bool confirmOverwrite = true;  // save dialogs only
};

struct FileDialogAnswer {
    bool accepted = false;
    QString fileName;
    int filterIndex = 1;  // the filter the user left selected
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    virtual void Error(QWidget* parent, const QString& text) = 0;
    virtual void Warning(QWidget* parent, const QString& text) = 0;
    virtual void Information(QWidget* parent, const QString& text) = 0;
    // True for Yes; No, Esc and closing the box all give false.
    virtual bool ConfirmYesNo(QWidget* parent, const QString& text) = 0;
    // The index of the chosen button in `buttons`, or -1 when the box was closed without one.
    virtual int Question(QWidget* parent, const QString& text, const QStringList& buttons,
                         int defaultButton = 0) = 0;

    virtual FileDialogAnswer OpenFileName(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual FileDialogAnswer SaveFileName(QWidget* parent, const FileDialogRequest& request) = 0;
};

// The real boxes and dialogs; message boxes carry the application title.
class QtDialogs : public Dialogs {
  public:
    void Error(QWidget* parent, const QString& text) override;
    void Warning(QWidget* parent, const QString& text) override;
    void Information(QWidget* parent, const QString& text) override;
    bool ConfirmYesNo(QWidget* parent, const QString& text) override;
    int Question(QWidget* parent, const QString& text, const QStringList& buttons,
                 int defaultButton = 0) override;
    FileDialogAnswer OpenFileName(QWidget* parent, const FileDialogRequest& request) override;
    FileDialogAnswer SaveFileName(QWidget* parent, const FileDialogRequest& request) override;
};

// "Desc|*.a;*.b|Desc2|*.c" as QFileDialog name filters: "Desc (*.a *.b)", "Desc2 (*.c)". A
// description that already ends with its patterns in parentheses is kept as it is.
QStringList QtNameFilters(const QString& filter);

}  // namespace velmora
