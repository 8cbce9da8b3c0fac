// How the main window and its controls are found: by the class name and the child ids, from
// this process and from tools that drive the client from outside.
#pragma once

#include <windows.h>

namespace talvoren {

inline constexpr wchar_t mainWindowClass[] = L"TalvorenDesktopWindow";

enum CommandId : WORD {
    RetryCommand = 100,
    GetRuntimeCommand = 101,
    StopGameCommand = 102,
    SessionFullscreenCommand = 105,
    GameSettingsCommand = 106,
    GamesButtonCommand = 112,
    PrimaryActionCommand = 113,
    UninstallCommand = 114,
    ReturnToWebCommand = 115,
    CancelDownloadCommand = 116,
    CoverArtId = 117,
    ControlsCommand = 118,
    GameListCommand = 119,
    GamesLocationCommand = 120,
    LanguageCommand = 121,
    LibraryTabCommand = 122,
    UpcomingTabCommand = 123,
    ConfirmPageCommand = 124,
    PageCancelCommand = 125,
    PauseDownloadCommand = 126,  // "Pausar", "Reanudar" and "Reintentar" of the progress view
    RetryCatalogueCommand = 130,  // the library's "Reintentar" after a catalogue notice
    PlayInstalledCommand = 131,   // the library's "Jugar" for the installed version of an update
    VerifyFilesCommand = 132,     // the library's "Verificar archivos", then "Reparar"
    FirstLanguageOptionCommand = 180,  // up to 187, one per option
    GamesStorageMenuCommand = 7952,
};

}  // namespace talvoren
