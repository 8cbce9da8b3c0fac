// Production deployment, to be filled in by the deployer: copy this folder to
// config/deployment/production, replace every REPLACE-ME value, and configure with
// -DTALVOREN_DEPLOYMENT=production. The build refuses the placeholders: the digests must be 64 lowercase hexadecimal characters.
#pragma once

#include <cstdint>

namespace talvoren::deployment {

inline constexpr wchar_t serviceOrigin[] = L"https://REPLACE-ME.service.host";
inline constexpr wchar_t catalogueHost[] = L"REPLACE-ME.downloads.host";

// RSA 3072 "PUBLIC KEY" PEM block, 625 characters including the final line feed.
inline constexpr char cataloguePublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "REPLACE-ME\n"
    "-----END PUBLIC KEY-----\n";

inline constexpr const wchar_t* trustedOutsideHosts[7] = {
    L"REPLACE-ME.maker.site", L"www.REPLACE-ME.maker.site", L"REPLACE-ME.chat.one",
    L"REPLACE-ME.chat.two",   L"REPLACE-ME.chat.two.short", L"REPLACE-ME.payments",
    L"www.REPLACE-ME.payments",
};

inline constexpr wchar_t libraryKey[] =
    L"0000000000000000000000000000000000000000000000000000000000000000";

inline constexpr const wchar_t* builtInPackageUrls[7] = {
    L"https://REPLACE-ME/row0.7z",
    L"https://REPLACE-ME.package.host/talvoren-games/talvoren-ashen2-0.4.11.zip",
    L"https://REPLACE-ME/row2.zip",
    L"https://REPLACE-ME/row3.zip",
    L"https://REPLACE-ME/row4.zip",
    L"https://REPLACE-ME/row5.zip",
    L"https://REPLACE-ME/row6.zip",
};
inline constexpr const wchar_t* builtInPackageDigests[7] = {
    L"REPLACE-ME", L"REPLACE-ME", L"REPLACE-ME", L"REPLACE-ME",
    L"REPLACE-ME", L"REPLACE-ME", L"REPLACE-ME",
};
// Sizes in bytes of the packages above; they must match the files the addresses serve.
inline constexpr std::uint64_t builtInPackageSizes[7] = {
    130959732, 6724100809, 96568449, 72980600, 28940501, 56037777, 160893612,
};
// Bytes the flagship's package unpacks to: its progress and the free space its install needs.
inline constexpr std::uint64_t flagshipInstallSize = 6923741096;

}  // namespace talvoren::deployment
