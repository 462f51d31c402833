#include "app/main_window.h"

#include <QAction>
#include <QLabel>
#include <QWidget>

namespace velmora {

MainWindow::MainWindow(Session& session, QWidget* parent) : QMainWindow(parent), session_(session) {
    setObjectName("Form1");
    setWindowTitle(kAppTitle);
    auto* equation = new QLabel(this);
    equation->setObjectName("Memo2");
    setCentralWidget(equation);
    resize(1000, 700);
    ResetSession(session_, *this);
}

QObject* MainWindow::control(std::string_view name) const {
    return findChild<QObject*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

void MainWindow::SetControlVisible(std::string_view name, bool visible) {
    QObject* o = control(name);
    if (auto* w = qobject_cast<QWidget*>(o))
        w->setVisible(visible);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setVisible(visible);
}

void MainWindow::SetControlEnabled(std::string_view name, bool enabled) {
    QObject* o = control(name);
    if (auto* w = qobject_cast<QWidget*>(o))
        w->setEnabled(enabled);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setEnabled(enabled);
}

void MainWindow::ClearEquation() {
    if (auto* memo = findChild<QLabel*>("Memo2")) memo->clear();
}

}  // namespace velmora
