// Development deployment: every address points at this machine, where the test servers run.
// The catalogue key pair lives in tools/dev-catalogue-key; its private half only ever signs
// test catalogues.
#pragma once

#include <cstdint>

// The flagship package the development service serves (tools/dev-service) is made at build
// time from the freshly built test game, so its digest and size come from a header the build
// generates. Without it (no test tools built), the fixed values below stand in.
#if __has_include("dev_service_packages.h")
#include "dev_service_packages.h"
#else
namespace talvoren::deployment {
inline constexpr wchar_t devServiceFlagshipDigest[] =
    L"77554edc3fe190b8c62702ad2a00a58789529f327e35e0024d808b3271511704";
inline constexpr unsigned long long devServiceFlagshipSize = 6724100809ULL;
inline constexpr unsigned long long devServiceFlagshipInstallSize = 6923741096ULL;
}  // namespace talvoren::deployment
#endif

namespace talvoren::deployment {

// Origin of the service's web application (scheme and host, no trailing slash).
inline constexpr wchar_t serviceOrigin[] = L"https://localhost";
// Host the signed games catalogue is downloaded from.
inline constexpr wchar_t catalogueHost[] = L"localhost";

// RSA 3072 public key that signs the games catalogue ("PUBLIC KEY" PEM block).
inline constexpr char cataloguePublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBojANBgkqhkiG9w0BAQEFAAOCAY8AMIIBigKCAYEAnwrTMEvWaAUg6gyqn+rQ\n"
    "WymD8pRhJ7r7sHUR1FSGgTGLrfGz804acqeeO8SFmn/19WOh+TTtFhdVzppgiJ4x\n"
    "c2604KIaQy3s0lpe0kOrpaHZG76Ft8952j9hIXYrlFu1Z2Qc+bkCkR32sQUMyZ6q\n"
    "+mIq6UqqT4u8TVf1XXH29kpqkaVFSt5Lqs5bkJMMRTNL4Prk0QHOwNA1nt1Z7Onh\n"
    "dtnNkv4mDgrVRBi5G4ezwHBVgGveR3FqBesys77KSXn1SYNXvlJOz+IXssmsRpMb\n"
    "uwAEkZGaoA+uAWiouoZLQ31LDMKIPuRBHFxHz2h38jaFDpIZXrR11QVUP4WXV+rj\n"
    "bvGC6SSdtpzAMJiyfHS3//xwI7GR1M6RaamJXSMW0yETdMuP3b/+opy0ADA7a+nu\n"
    "0cOEFHM8IyVWJv1kki/SJyyXW+DJyxceOQHiXmQK2WlCFBiX936Rd0JfF/chSh8W\n"
    "oQkaV8uIHCU4FGE3XHUf91YOpVGieZhpLnHUGpBy5Z+BAgMBAAE=\n"
    "-----END PUBLIC KEY-----\n";

// Outside hosts whose links open in the system browser: the maker's site (bare and www),
// one messaging service, a second messaging service and its short-link host, and a payment
// service (bare and www).
inline constexpr const wchar_t* trustedOutsideHosts[7] = {
    L"quillon-arts.test", L"www.quillon-arts.test", L"chat-one.test",
    L"chat-two.test",     L"c2.test",              L"pay.test",
    L"www.pay.test",
};

// Owner key of the native games library (64 lowercase hexadecimal characters).
inline constexpr wchar_t libraryKey[] =
    L"15c555d979216abc8ac52a64311a09ac2d9d47c6c0d92614657eddd8318bb91c";

// Package addresses, SHA-256 digests and sizes of the built-in games, in table order. The
// flagship's address also gives the package host origin: everything before "/talvoren-games/".
inline constexpr const wchar_t* builtInPackageUrls[7] = {
    L"https://localhost/releases/cinderbox-0.6.9/CinderBox-0.6.9-windows.7z",
    L"https://localhost/talvoren-games/talvoren-ashen2-0.4.11.zip",
    L"https://localhost/releases/asf3-recomp-0.3.1/asf3-recomp-0.3.1-win64.zip",
    L"https://localhost/releases/lyreworks-9.3.1/lyrex-9.3.1-windows.zip",
    L"https://localhost/releases/sylvan64-1.2.2/Sylvan64Recompiled-1.2.2-windows.zip",
    L"https://localhost/releases/gloamport-2.0.3/gloamport-2.0.3-windows.zip",
    L"https://localhost/releases/realmtears-0.4.0/RealmTears-0.4.0-windows-x86_64.zip",
};
inline constexpr const wchar_t* builtInPackageDigests[7] = {
    L"c4ecf82c02af5b4aa9c2ebbfced52063696a0dea6920601c8c37871f27f6ae15",
    devServiceFlagshipDigest,
    L"71e0c435ec07fd724c8d732ae3adb36df8f884e5ada442abc0fdc5f32e7ee94c",
    L"ffbb6b816ad761def0ec31894c881649a7121acd36f3d18345c8106bc50bbf3f",
    L"b103acc6631d5817d4dea013a7eb1541533a2d74c052bfcc74260b317cdd87e4",
    L"1bfb5cf6e0d5884d65861bfe1628c8afc5fe0c86e9a2216c6b36ad47ac544163",
    L"c22f9ebcfa5646a57573532588870ded6fc0f257ff394d97b8903c473de6fc7e",
};
inline constexpr std::uint64_t builtInPackageSizes[7] = {
    130959732, devServiceFlagshipSize, 96568449, 72980600, 28940501, 56037777, 160893612,
};
// Bytes the flagship's package unpacks to: its progress and the free space its install needs.
inline constexpr std::uint64_t flagshipInstallSize = devServiceFlagshipInstallSize;

}  // namespace talvoren::deployment
