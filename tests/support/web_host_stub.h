// The web face alone, in a plain window of its own, with a Host that records what the face asks
// of it: the face's pages and layout tested without the rest of the main window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "web/web_face.h"

namespace talvoren::testing {

class StubWebHost final : public WebFace::Host, public ModalOwner {
public:
    // A visible top-level window of `width` × `height` client pixels at the process's DPI.
    StubWebHost(int width, int height, HFONT buttonFont);
    ~StubWebHost();
    StubWebHost(const StubWebHost&) = delete;
    StubWebHost& operator=(const StubWebHost&) = delete;

    HWND frame() const { return frame_; }

    ModalOwner& Modal() override { return *this; }
    bool ModalBusy() const override { return modalBusy; }
    void EnterModal() override { modalBusy = true; }
    void LeaveModal() override { modalBusy = false; }
    HWND FrameWindow() const override { return frame_; }
    bool GameRunning() const override { return gameRunning; }
    bool Fullscreen() const override { return fullscreen; }
    void SetFullscreen(bool on) override { fullscreen = on; }
    HFONT ButtonFont(bool) const override { return buttonFont_; }
    void OpenLibrary() override { ++libraryOpenings; }
    bool InstallRunning() const override { return false; }
    std::wstring_view PageInstallRequest() const override { return {}; }
    void StartPageInstall(const GamePackage&, const std::filesystem::path&,
                          std::wstring request) override {
        installs.push_back(std::move(request));
    }
    void CancelInstall() override {}
    int LaunchGame(const GamePackage&, const std::wstring&, std::wstring_view) override {
        return -1;
    }
    HRESULT AskForGamesStorage() override { return E_ABORT; }
    HRESULT ImportFlagshipContent() override { return E_ABORT; }

    bool modalBusy = false;
    bool gameRunning = false;
    bool fullscreen = false;
    int libraryOpenings = 0;
    std::vector<std::wstring> installs;

private:
    HWND frame_ = nullptr;
    HFONT buttonFont_;
};

}  // namespace talvoren::testing
