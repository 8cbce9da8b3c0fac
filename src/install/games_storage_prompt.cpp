#include "app/desktop_window.h"
#include "install/install_layout.h"

namespace talvoren {

HRESULT DesktopWindow::AskForGamesStorage() {
    modalBusy = true;
    HRESULT result = E_FAIL;
    try {
        result = ChooseGamesStorage(window);
    } catch (...) {
        result = E_FAIL;
    }
    if (FAILED(result) && result != cancelledResult) {
        MessageBoxW(window, gamesStorageFailedText, mainWindowTitle, MB_ICONWARNING);
    }
    modalBusy = false;
    return result;
}

}  // namespace talvoren
