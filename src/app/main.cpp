#include <windows.h>

#include "app/client_entry.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    return talvoren::RunClient(instance, showCommand);
}
