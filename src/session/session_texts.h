// What the session bar, the loading overlay and the session's messages say: in one language
// for the whole session, Spanish or English.
#pragma once

#include <string>
#include <string_view>

#include "session/session_phase.h"

namespace talvoren {

enum class SessionLanguage { Spanish, English };

// English only for an English-speaking player, and only when every text the session will show
// has an English twin: a bar never mixes the two.
SessionLanguage SessionLanguageFor(bool playerSpanish, bool everyTextHasTwin) noexcept;

// The texts of one session, its language fixed when the session begins.
class SessionTexts {
public:
    // Before any session: Spanish, for a game without graphics settings.
    SessionTexts() = default;
    // A game with graphics settings shows texts that exist only in Spanish (its button and the
    // keys on its status line), so its whole frame is in Spanish.
    static SessionTexts For(bool playerSpanish, bool hasGraphicsSettings) noexcept;

    SessionLanguage Language() const noexcept { return language_; }

    std::wstring_view StopButton() const;
    std::wstring_view FullscreenButton(bool fullscreen) const;
    // The graphics button of a game with graphics settings, else the mouse button.
    std::wstring_view SettingsButton() const;
    // The overlay's text for a load stage; also the status line's while loading.
    std::wstring Loading(SessionPhase stage, std::wstring_view title) const;
    std::wstring OpeningStatus(std::wstring_view title) const;
    std::wstring ReadyStatus(bool flagship, std::wstring_view title) const;
    std::wstring_view ClosingStatus() const;
    std::wstring_view SettingsSaved() const;
    std::wstring_view SettingsNotSaved() const;
    std::wstring_view DidNotFinishLoading() const;

private:
    SessionTexts(SessionLanguage language, bool graphics) noexcept
        : language_(language), graphics_(graphics) {}
    bool Spanish() const noexcept { return language_ == SessionLanguage::Spanish; }

    SessionLanguage language_ = SessionLanguage::Spanish;
    bool graphics_ = false;
};

}  // namespace talvoren
