// The dialogs of the window benchmarks: the open dialog answers with one file, errors and warnings
// go to stderr, information goes to `onInformation` when set, and every question is declined.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>

#include "ui/common/dialogs.h"

namespace velmora::bench {

class ScriptedDialogs : public Dialogs {
  public:
    QString file;
    std::function<void(const QString&)> onInformation;
    void Error(QWidget*, const QString& text) override { Print("error", text); }
    void Warning(QWidget*, const QString& text) override { Print("warning", text); }
    void Information(QWidget*, const QString& text) override {
        if (onInformation) onInformation(text);
    }
    bool ConfirmYesNo(QWidget*, const QString&) override { return false; }
    int Question(QWidget*, const QString&, const QStringList&, int) override { return -1; }
    FileDialogAnswer OpenFileName(QWidget*, const FileDialogRequest&) override {
        return {true, file, 2};
    }
    FileDialogAnswer SaveFileName(QWidget*, const FileDialogRequest&) override { return {}; }

  private:
    static void Print(const char* kind, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", kind, qPrintable(text));
    }
};

}  // namespace velmora::bench
