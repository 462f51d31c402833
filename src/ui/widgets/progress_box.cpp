#include "ui/widgets/progress_box.h"

#include <QLabel>
#include <QPalette>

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

    text_ = new QLabel(this);
    text_->setObjectName("Label1");
    text_->setAlignment(Qt::AlignCenter);
    QPalette textPal = text_->palette();
    textPal.setColor(QPalette::WindowText, Qt::black);
    text_->setPalette(textPal);
    text_->setGeometry(rect());
}

void ProgressBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    bar_->resize(bar_->width(), height());
    text_->setGeometry(rect());
    text_->raise();
}

}  // namespace velmora
