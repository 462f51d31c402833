// A Dialogs double for window tests: records every message and file request and answers from
// queues filled by the test (or with fixed defaults when a queue is empty).
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "ui/common/dialogs.h"

namespace velmora {

class RecordingDialogs : public Dialogs {
  public:
    struct Message {
        QString kind;  // "error", "warning", "information", "confirm", "question"
        QString text;
        QStringList buttons;
    };

    std::vector<Message> messages;
    std::vector<FileDialogRequest> fileRequests;

    std::deque<bool> yesNoAnswers;
    bool defaultYesNo = false;
    std::deque<int> questionAnswers;
    std::deque<FileDialogAnswer> fileAnswers;

    void Error(QWidget*, const QString& text) override { messages.push_back({"error", text, {}}); }
    void Warning(QWidget*, const QString& text) override {
        messages.push_back({"warning", text, {}});
    }
    void Information(QWidget*, const QString& text) override {
        messages.push_back({"information", text, {}});
    }
    bool ConfirmYesNo(QWidget*, const QString& text) override {
        messages.push_back({"confirm", text, {"Yes", "No"}});
        if (yesNoAnswers.empty()) return defaultYesNo;
        const bool answer = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return answer;
    }
    int Question(QWidget*, const QString& text, const QStringList& buttons, int) override {
        messages.push_back({"question", text, buttons});
        if (questionAnswers.empty()) return -1;
        const int answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
    FileDialogAnswer OpenFileName(QWidget*, const FileDialogRequest& request) override {
        return NextFile(request);
    }
    FileDialogAnswer SaveFileName(QWidget*, const FileDialogRequest& request) override {
        return NextFile(request);
    }

    int Count(const QString& kind) const {
        int n = 0;
        for (const Message& m : messages) n += m.kind == kind ? 1 : 0;
        return n;
    }
    // The text of the newest message of `kind`; empty when there is none.
    QString Last(const QString& kind) const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->kind == kind) return it->text;
        return {};
    }

  private:
    FileDialogAnswer NextFile(const FileDialogRequest& request) {
        fileRequests.push_back(request);
        if (fileAnswers.empty()) return {};
        FileDialogAnswer answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};

}  // namespace velmora
