// The window's own modal choosers: the games location (a failure is told, a cancel is not) and
// the flagship's disc (a wrong choice is told).
#include "app/desktop_window.h"
#include "install/install_layout.h"
#include "launch/flagship_data.h"

namespace talvoren {

HRESULT DesktopWindow::AskForGamesStorage() {
    const ModalScope modal(*this);
    HRESULT result = E_FAIL;
    try {
        result = ChooseGamesStorage(window);
    } catch (...) {
        result = E_FAIL;
    }
    if (FAILED(result) && result != cancelledResult) {
        MessageBoxW(window, gamesStorageFailedText, mainWindowTitle, MB_ICONWARNING);
    }
    return result;
}

HRESULT DesktopWindow::ImportFlagshipContent() {
    static constexpr wchar_t invalidContentText[] =
        L"Elige la ISO de Ashfall 2 o su default.xex junto a AshenGame.";
    const ModalScope modal(*this);
    const HRESULT result = ImportFlagshipDisc(window);
    if (result == E_INVALIDARG && window != nullptr) {
        MessageBoxW(window, invalidContentText, mainWindowTitle, MB_OK | MB_ICONWARNING);
    }
    return result;
}

}  // namespace talvoren
