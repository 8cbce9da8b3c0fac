#include "library/verification_texts.h"

#include "library/library_texts.h"

namespace talvoren {
namespace {

std::wstring Files(std::size_t count) {
    return std::to_wstring(count) + (count == 1 ? L" archivo" : L" archivos");
}

std::wstring DamagedText(std::size_t damaged) {
    return Files(damaged) + (damaged == 1 ? L" dañado" : L" dañados");
}

std::wstring MissingText(std::size_t missing) {
    return (missing == 1 ? L"falta " : L"faltan ") + Files(missing);
}

std::wstring ExtraText(std::size_t extra) {
    return Files(extra) + (extra == 1 ? L" que no es del juego se deja como está"
                                      : L" que no son del juego se dejan como están");
}

// The sentence starts with a capital whichever part comes first.
std::wstring Capitalised(std::wstring text) {
    if (!text.empty() && text[0] == L'f') text[0] = L'F';
    return text;
}

}  // namespace

std::wstring VerifyingDetailText(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return {};
    return SizeText(done, 1, SizeRounding::Down) + L" de " +
           SizeText(total, 1, SizeRounding::Nearest) + L" comprobados";
}

std::wstring VerificationFindingText(std::size_t damaged, std::size_t missing,
                                     std::size_t extra) {
    std::wstring text;
    if (damaged == 0 && missing == 0) {
        text = verifiedWholeText;
    } else if (damaged > 0 && missing > 0) {
        text = DamagedText(damaged) + L" y " + MissingText(missing);
    } else {
        text = Capitalised(damaged > 0 ? DamagedText(damaged) : MissingText(missing));
    }
    if (extra > 0) text += L" · " + ExtraText(extra);
    return text;
}

}  // namespace talvoren
