#include "app/desktop_window.h"

namespace talvoren {

HRESULT DesktopWindow::AskForGamesStorage() { return E_NOTIMPL; }

}  // namespace talvoren
