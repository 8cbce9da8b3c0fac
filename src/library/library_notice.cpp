/*
 * Picks the single notice line from the last catalogue outcome, the current time and a freed byte
 * count, keeping no state between calls. A catalogue that was not fetched hides any freed space. A
 * cached copy's age goes through SecondsSince, from ticks to seconds, before AgeText words it.
 */
#include "library/library_notice.h"

#include <algorithm>

#include "library/library_texts.h"

namespace talvoren {
namespace {

constexpr std::uint64_t ticksPerSecond = 10000000;  // FILETIME counts 100 ns
constexpr std::uint64_t secondsPerHour = 3600;
constexpr std::uint64_t secondsPerDay = 24 * secondsPerHour;

LibraryNotice CatalogueNotice(const CatalogueState& state, std::uint64_t now) {
    // A kept copy whose time could not be read says only that it is not fresh.
    if (state.reach == CatalogueReach::Cached && state.cacheTime != 0) {
        return {NoticeKind::CatalogueCached,
                L"Catálogo de " + AgeText(SecondsSince(state.cacheTime, now)), true};
    }
    return {NoticeKind::CatalogueNotUpdated, catalogueNotUpdatedText, true};
}

}  // namespace

LibraryNotice DecideLibraryNotice(const LibraryNoticeInput& input) {
    if (input.catalogue && input.catalogue->reach != CatalogueReach::Fetched) {
        return CatalogueNotice(*input.catalogue, input.now);
    }
    // Tests presence, not value: a held count of 0 still gives a notice. The retry flag keeps its
    // default, false.
    if (input.freedBytes) return {NoticeKind::SpaceFreed, FreedSpaceText(*input.freedBytes)};
    return {};
}

std::uint64_t SecondsSince(std::uint64_t then, std::uint64_t now) noexcept {
    // Compared first because the unsigned subtraction would wrap to a huge age if the clock was
    // set back.
    return now > then ? (now - then) / ticksPerSecond : 0;
}

// A number never ends a line without its unit.
std::wstring AgeText(std::uint64_t seconds) {
    if (seconds < 60) return L"hace menos de 1\u00A0min";
    if (seconds < secondsPerHour) return L"hace " + std::to_wstring(seconds / 60) + L"\u00A0min";
    if (seconds < secondsPerDay) {
        return L"hace " + std::to_wstring(seconds / secondsPerHour) + L"\u00A0h";
    }
    // Division drops the remainder: 172799 seconds gives 1, so the singular holds until a full
    // second day.
    const std::uint64_t days = seconds / secondsPerDay;
    return L"hace " + std::to_wstring(days) + (days == 1 ? L"\u00A0día" : L"\u00A0días");
}

std::wstring FreedSpaceText(std::uint64_t bytes) {
    std::wstring size = SizeText(bytes, 1, SizeRounding::Nearest);
    std::replace(size.begin(), size.end(), L' ', L'\u00A0');
    return L"Se liberaron " + size;
}

}  // namespace talvoren
