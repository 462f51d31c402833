/*
 * Names the enlarged graph dialog and sets its caption; the session is held by reference.
 */
#include "ui/app/graph_window.h"

namespace velmora {

GraphWindow::GraphWindow(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName("GraphFrm");
    setWindowTitle("Graph");
}

}  // namespace velmora
