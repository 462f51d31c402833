#include "ui/widgets/progress_box.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace velmora {

ProgressBox::ProgressBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    setPalette(pal);

    bar_ = new QFrame(this);
    bar_->setObjectName("Shape2");
    bar_->setAutoFillBackground(true);
    QPalette barPal = bar_->palette();
    barPal.setColor(QPalette::Window, QColor(0x00, 0xFF, 0x00));
    bar_->setPalette(barPal);
    bar_->setGeometry(0, 0, 0, height());

    // The text sits in a layout so that a long line (the Advanced search's time remaining)
    // widens the box instead of being cut at both ends; the bar is laid out by hand beneath it.
    text_ = new QLabel(this);
    text_->setObjectName("Label1");
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignCenter);
    QPalette textPal = text_->palette();
    textPal.setColor(QPalette::WindowText, Qt::black);
    text_->setPalette(textPal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(0);
    layout->addWidget(text_);
    // The box's least width, as a spacer: an explicit minimum width would override the text's.
    layout->addItem(new QSpacerItem(kMinimumWidth - 8, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
}

void ProgressBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    bar_->resize(bar_->width(), height());
    text_->raise();
}

}  // namespace velmora
