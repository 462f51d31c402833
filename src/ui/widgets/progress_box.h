// The progress box of the status strip: a white framed strip with a bar along its left edge and
// a text centred over both (a percentage, or a search's own progress line).
#pragma once

#include <QFrame>

class QLabel;

namespace velmora {

class ProgressBox : public QFrame {
  public:
    explicit ProgressBox(QWidget* parent = nullptr);

    // The bar ("Shape2") is sized from outside; the box keeps its height in step.
    QFrame* bar() const { return bar_; }
    QLabel* text() const { return text_; }  // "Label1"

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QFrame* bar_;
    QLabel* text_;
};

}  // namespace velmora
