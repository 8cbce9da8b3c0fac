// The main window as the frame around a running game: a container child window with the game
// area, the session bar above it and the loading overlay, the supervised game, and where the
// session stands. What it needs of the window around it it asks its Host.
#pragma once

#include <windows.h>

#include <string>

#include "catalog/game_package.h"
#include "common/unique_handle.h"
#include "launch/session_launch.h"
#include "session/game_session.h"
#include "session/session_bar_layout.h"
#include "session/session_texts.h"
#include "ui/face_container.h"
#include "ui/modal_scope.h"

namespace talvoren {

// The frame's controls and state: read by its own code, and by tests through Parts().
struct SessionParts {
    // Created once, on the first supervised launch, and reused.
    HWND sessionHost = nullptr;     // the game area
    HWND loadingOverlay = nullptr;  // popup owned by the main window, over the game area
    HWND sessionStatus = nullptr;
    HWND stopButton = nullptr;  // disabled: the user asked to stop
    HWND fullscreenButton = nullptr;
    HWND gameSettingsButton = nullptr;

    std::wstring sessionGameFolder;
    std::wstring graphicsSettingsPath;  // set for the emulator package only
    std::wstring sessionTitle;

    bool isFlagship = false;
    bool readyPhase = false;      // the Ready handling of this phase has run
    bool everReady = false;       // the game reached Ready in this session
    bool refocusPending = false;  // bring the game window to the front when safe
    bool wasForeground = false;   // the client or the game held the foreground at the last look

    // Chosen once when the session begins: every text of its bar, overlay and messages.
    SessionTexts texts;
    // The buttons' text widths the bar was last laid out for.
    SessionBarTexts barTexts;
};

class SessionFrame : private ContainerOwner {
public:
    class Host {
    public:
        virtual ModalOwner& Modal() = 0;
        // The main window: the game window's owner and the owner of message boxes; null once
        // it is gone.
        virtual HWND FrameWindow() const = 0;
        // The theme's button font of the window's faces.
        virtual HFONT ButtonFont(bool accentOrTab) const = 0;
        virtual bool Fullscreen() const = 0;
        virtual void SetFullscreen(bool on) = 0;
        // The session has ended and its frame is hidden: the face it covered comes back, and the
        // focus with it when asked. False when the window is gone instead (a close waited).
        virtual bool RestoreAfterSession(bool focus) = 0;

    protected:
        ~Host() = default;
    };

    SessionFrame(Host& host, HINSTANCE instance, GameSession::Clock clock);
    // What is left of a session when the loop has ended: the game is asked to close, its job
    // closed.
    ~SessionFrame();
    SessionFrame(const SessionFrame&) = delete;
    SessionFrame& operator=(const SessionFrame&) = delete;

    // The container (hidden), its controls and the overlay; made once, kept for later games.
    bool Create(HWND parent);
    HWND Window() const noexcept { return container_; }
    bool Active() const noexcept { return session_.IsActive(); }

    // Takes a started game over and shows the frame around it.
    void Begin(SessionLaunch& launch, const std::wstring& gameFolder, const GamePackage& package);
    // The player's stop: the game is asked to close.
    void Stop();
    // The main window moved: the game window and the overlay follow.
    void FollowFrame();
    // Brings the game back to the front once the client is in front again.
    void Refocus();
    // Ends the game at once (the window is going).
    void Release() noexcept { session_.Release(); }

    const SessionParts& Parts() const noexcept { return f_; }
    const GameSession& Session() const noexcept { return session_; }

private:
    void Attach(HWND container) override { container_ = container; }
    LRESULT OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    UINT Dpi() const noexcept { return DpiOf(container_); }
    bool CreateControls();
    // The theme's font a bar button is painted with.
    HFONT ButtonFontOf(WORD commandId) const;
    bool SettingsButtonShown() const noexcept;
    SessionBarTexts MeasureBarTexts();
    void ShowBar();
    void OnTimer();
    bool StopRequested() const;
    void OnLoading(SessionPhase stage);
    void OnReady();
    void End(SessionPhase phase);
    void WarnGameDidNotLoad();
    void OnCommand(WORD id);
    void RefocusGame();
    void Layout();
    void ShowLoadingText(SessionPhase stage);
    void PlaceLoadingOverlay();
    void OpenGameSettings();  // the running game's settings dialog
    bool DrawButton(const DRAWITEMSTRUCT& item);

    Host& host_;
    HINSTANCE instance_;
    HWND container_ = nullptr;
    SessionParts f_;
    GameSession session_;  // active while it holds a process; at most one at a time
    UniqueBrush baseBrush_;
};

}  // namespace talvoren
