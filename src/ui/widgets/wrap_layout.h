// A row of widgets that goes on in a new line where the next one would not fit whole, so that a
// narrow pane never cuts a caption. Each widget keeps at least its size hint's width; one added
// with Qt::AlignRight stands at the right end of its line, with the widgets after it.
#pragma once

#include <QLayout>
#include <QList>

namespace velmora {

class WrapLayout : public QLayout {
  public:
    explicit WrapLayout(QWidget* parent = nullptr, int horizontalSpacing = 8,
                        int verticalSpacing = 4);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // One line holding everything.
    QSize sizeHint() const override;
    // The widest widget, and the height of the lines at that width.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places the items within `rect` (only measures with `place` false); returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int horizontalSpacing_;
    int verticalSpacing_;
};

}  // namespace velmora
