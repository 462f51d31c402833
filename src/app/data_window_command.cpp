// View > Data: the Data window, modal, with the main menus off while it is shown.
#include "app/main_window.h"
#include "ui/data/data_window.h"

namespace velmora {

void MainWindow::DataBtnClick() {
    DataWindow window(session_, dialogs_, this);
    EnableMainMenus(false);
    window.exec();
    EnableMainMenus(true);
}

}  // namespace velmora
