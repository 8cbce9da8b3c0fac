// What the library says of a file check, every form as a player reads it.
#include "library/verification_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace talvoren {
namespace {

struct FindingCase {
    std::size_t damaged, missing, extra;
    std::wstring text;
};

TEST(VerificationTextsTest, EachFindingReadsAsASentence) {
    const FindingCase cases[] = {
        {0, 0, 0, L"Todo correcto"},
        {1, 0, 0, L"1 archivo dañado"},
        {3, 0, 0, L"3 archivos dañados"},
        {0, 1, 0, L"Falta 1 archivo"},
        {0, 4, 0, L"Faltan 4 archivos"},
        {2, 1, 0, L"2 archivos dañados y falta 1 archivo"},
        {1, 2, 0, L"1 archivo dañado y faltan 2 archivos"},
        {0, 0, 1, L"Todo correcto · 1 archivo que no es del juego se deja como está"},
        {1, 1, 3,
         L"1 archivo dañado y falta 1 archivo · 3 archivos que no son del juego se dejan como "
         L"están"},
    };
    for (const FindingCase& c : cases) {
        EXPECT_EQ(VerificationFindingText(c.damaged, c.missing, c.extra), c.text)
            << c.damaged << " dañados, " << c.missing << " faltan, " << c.extra << " de más";
    }
}

TEST(VerificationTextsTest, TheProgressLineSaysHowMuchIsChecked) {
    // Units are decimal, with a comma before the tenths: 1200000000 bytes read as 1,2 GB. A zero
    // amount done still gets a unit, but a zero total gives empty text.
    EXPECT_EQ(VerifyingDetailText(1200000000, 6700000000), L"1,2 GB de 6,7 GB comprobados");
    EXPECT_EQ(VerifyingDetailText(0, 250000000), L"0 MB de 250 MB comprobados");
    EXPECT_EQ(VerifyingDetailText(0, 0), L"") << "nothing to say before the size is known";
}

}  // namespace
}  // namespace talvoren
