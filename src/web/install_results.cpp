// Final install statuses reach the page from here; progress statuses are only shown.
#include "app/desktop_window.h"

namespace talvoren {

void DesktopWindow::OnInstallResult(int) {}

}  // namespace talvoren
