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
    // The file dialog answers with `file` this many more times, then is cancelled (-1: always).
    int opensLeft = -1;
    // The button a question box answers with (-1: closed), and the name a save dialog gives.
    int answer = -1;
    QString saveFile;
    std::function<void(const QString&)> onInformation;
    int errors = 0;
    void Error(QWidget*, const QString& text) override {
        ++errors;
        Print("error", text);
    }
    void Warning(QWidget*, const QString& text) override { Print("warning", text); }
    void Information(QWidget*, const QString& text) override {
        if (onInformation) onInformation(text);
    }
    bool ConfirmYesNo(QWidget*, const QString&) override { return false; }
    int Question(QWidget*, const QString&, const QStringList&, int) override { return answer; }
    FileDialogAnswer OpenFileName(QWidget*, const FileDialogRequest&) override {
        if (opensLeft == 0) return {};
        if (opensLeft > 0) --opensLeft;
        return {true, file, 2};
    }
    FileDialogAnswer SaveFileName(QWidget*, const FileDialogRequest&) override {
        if (saveFile.isEmpty()) return {};
        return {true, saveFile, 1};
    }

  private:
    static void Print(const char* kind, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", kind, qPrintable(text));
    }
};

}  // namespace velmora::bench
