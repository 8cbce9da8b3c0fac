/*
 * Picks the wording for one session from two stored facts: the language and whether the game has
 * graphics settings. For settles both at once, and the text methods only read them, so they can be
 * called in any order. Methods returning a view hand out string literals, which stay valid for the
 * whole program; those that can include a title build a new string.
 */
#include "session/session_texts.h"

namespace talvoren {
namespace {

constexpr std::wstring_view statusPrefix = L"TALVOREN · ";

}  // namespace

SessionLanguage SessionLanguageFor(bool playerSpanish, bool everyTextHasTwin) noexcept {
    return !playerSpanish && everyTextHasTwin ? SessionLanguage::English
                                              : SessionLanguage::Spanish;
}

// A game with graphics settings counts as lacking twins, so For(false, true) gives Spanish and
// For(false, false) gives English. English therefore never occurs together with graphics_.
SessionTexts SessionTexts::For(bool playerSpanish, bool hasGraphicsSettings) noexcept {
    return SessionTexts(SessionLanguageFor(playerSpanish, !hasGraphicsSettings),
                        hasGraphicsSettings);
}

std::wstring_view SessionTexts::StopButton() const {
    return Spanish() ? L"Detener y volver a Juegos" : L"Stop and return to Games";
}

std::wstring_view SessionTexts::FullscreenButton(bool fullscreen) const {
    if (fullscreen) return Spanish() ? L"Salir de pantalla completa" : L"Exit fullscreen";
    return Spanish() ? L"Pantalla completa" : L"Fullscreen";
}

std::wstring_view SessionTexts::SettingsButton() const {
    // Needs no language check, because graphics_ implies Spanish.
    if (graphics_) return L"Gráficos…";
    return Spanish() ? L"Ratón…" : L"Mouse…";
}

std::wstring SessionTexts::Loading(SessionPhase stage, std::wstring_view title) const {
    switch (stage) {
        case SessionPhase::PreparingGraphics:
            return Spanish() ? L"Preparando gráficos…" : L"Preparing graphics…";
        case SessionPhase::LoadingGame:
            return Spanish() ? L"Cargando el juego…" : L"Loading the game…";
        default:
            // Every stage without its own wording lands here, Opening included. The title is
            // copied into a string because a view cannot be joined with +.
            return (Spanish() ? L"Abriendo " : L"Opening ") + std::wstring(title) + L"…";
    }
}

std::wstring SessionTexts::OpeningStatus(std::wstring_view title) const {
    return std::wstring(statusPrefix) + Loading(SessionPhase::Opening, title);
}

std::wstring SessionTexts::ReadyStatus(bool flagship, std::wstring_view title) const {
    if (flagship) {
        return Spanish()
                   ? L"TALVOREN · Ashfall 2 · F10 opciones y salida · Tab salta la cinemática"
                   : L"TALVOREN · Ashfall 2 · F10 controls · Tab skips cutscenes";
    }
    std::wstring text = std::wstring(statusPrefix) + std::wstring(title);
    // Added without asking Spanish(): graphics_ is set only in a Spanish session, so this cannot
    // end up behind English text.
    if (graphics_) text += L" · N para Trucos · F10 para volver a Juegos";
    return text;
}

std::wstring_view SessionTexts::ClosingStatus() const {
    return Spanish() ? L"TALVOREN · Cerrando el juego…" : L"TALVOREN · Closing the game…";
}

std::wstring_view SessionTexts::SettingsSaved() const {
    return Spanish() ? L"TALVOREN · Ajustes guardados para el próximo inicio"
                     : L"TALVOREN · Settings saved for the next launch";
}

std::wstring_view SessionTexts::SettingsNotSaved() const {
    return Spanish() ? L"No se pudieron guardar los ajustes." : L"Could not save settings.";
}

std::wstring_view SessionTexts::DidNotFinishLoading() const {
    return Spanish() ? L"El juego no terminó de cargar. Puedes volver a abrirlo desde Juegos."
                     : L"The game did not finish loading. You can reopen it from Games.";
}

}  // namespace talvoren
