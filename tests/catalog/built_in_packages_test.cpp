#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "catalog/game_package.h"

namespace talvoren {
namespace {

struct LookupCase {
    const wchar_t* id;
    const wchar_t* foundId;  // null: nothing found
};

TEST(FindBuiltInPackage, FindsRowsByExactId) {
    const LookupCase cases[] = {
        {L"ashfall-2", L"ashfall-2"},
        {L"Ashfall-2", nullptr},        // case-sensitive
        {L"ashen-verdict", L"ashfall"},  // alias of row 0
        {L"ashfall-", nullptr},          // prefix of an id
        {L"ashfall", L"ashfall"},
        {L"ashfall-22", nullptr},        // id extended
        {L"", nullptr},
        {L"sylvan-tears", L"sylvan-tears"},
        {L"skyline-iv", nullptr},  // remote entries are not built in
        {L"ashfall-2 ", nullptr},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "id \"" << std::wstring(c.id) << "\"");
        const GamePackage* found = FindBuiltInPackage(c.id);
        if (c.foundId == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->id, std::wstring_view(c.foundId));
        }
    }
}

TEST(FindBuiltInPackage, FlagshipRowCarriesItsInstallData) {
    const GamePackage* flagship = FindBuiltInPackage(L"ashfall-2");
    ASSERT_NE(flagship, nullptr);
    EXPECT_EQ(flagship, &BuiltInPackages[1]);
    EXPECT_EQ(flagship->installFolder, L"ashen2-0.4.11-managed");
    EXPECT_EQ(flagship->exePath, L"asf2-recomp-0.4.11-win64/asf2.exe");
    // The deployment gives the flagship package's sizes with its address and digest (a
    // development build takes them from the package its development service serves).
    EXPECT_EQ(flagship->packageSize, deployment::builtInPackageSizes[1]);
    EXPECT_GE(flagship->packageSize, 1u);
    EXPECT_EQ(flagship->sha256, std::wstring_view(deployment::builtInPackageDigests[1]));
    EXPECT_EQ(flagship->installSize, deployment::flagshipInstallSize);
    EXPECT_GE(flagship->installSize, 1u);
    EXPECT_TRUE(flagship->portableLayout);
    EXPECT_FALSE(flagship->fromCatalog);
    EXPECT_NE(flagship->url.find(L"/talvoren-games/talvoren-ashen2-0.4.11.zip"),
              std::wstring_view::npos);
    for (const GamePackage& row : BuiltInPackages) {
        EXPECT_FALSE(row.fromCatalog) << std::wstring(row.id);
        EXPECT_EQ(row.url.substr(0, 8), L"https://") << std::wstring(row.id);
    }
}

std::unique_ptr<CatalogueEntry> MakeEntry(const wchar_t* id, const wchar_t* title,
                                          HBITMAP cover = nullptr) {
    CatalogueEntry::Fields fields;
    fields.id = id;
    fields.title = title;
    fields.version = L"1.0.0";
    fields.url = L"https://localhost/talvoren-games/x.zip";
    fields.sha256 = std::wstring(64, L'a');
    fields.exePath = L"bin/game.exe";
    fields.packageSize = 10;
    fields.installSize = 20;
    fields.languages = {L"es-ES", L"en-US"};
    fields.cover = cover;
    return std::make_unique<CatalogueEntry>(std::move(fields));
}

TEST(FindBuiltInPackage, OtherRowsCarryTheirPackageSizes) {
    const std::pair<const wchar_t*, std::uint64_t> sizes[] = {
        {L"ashfall", 130959732},      {L"ashfall-3", 96568449},
        {L"sylvan-lyre", 72980600},   {L"sylvan-hollow", 28940501},
        {L"sylvan-gloaming", 56037777}, {L"sylvan-tears", 160893612},
    };
    for (const auto& [id, size] : sizes) {
        const GamePackage* row = FindBuiltInPackage(id);
        ASSERT_NE(row, nullptr) << std::wstring(id);
        EXPECT_EQ(row->packageSize, size) << std::wstring(id);
    }
}

TEST(CatalogueEntry, PackageViewsItsOwnStrings) {
    auto entry = MakeEntry(L"skyline-iv", L"Skyline Rush IV");
    const GamePackage& package = entry->package;
    EXPECT_EQ(package.installFolder, L"catalog-skyline-iv-1.0.0");
    EXPECT_EQ(package.id.data(), entry->id.data());
    EXPECT_EQ(package.installFolder.data(), entry->installFolder.data());
    EXPECT_TRUE(package.fromCatalog);
    EXPECT_FALSE(package.portableLayout);
    EXPECT_EQ(package.packageSize, 10u);
    EXPECT_EQ(package.installSize, 20u);
}

TEST(CatalogueEntry, DestroyingTheEntryDeletesItsCover) {
    HBITMAP cover = CreateBitmap(4, 4, 1, 32, nullptr);
    ASSERT_NE(cover, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectW(cover, sizeof(info), &info), 0);
    MakeEntry(L"one", L"One", cover).reset();
    EXPECT_EQ(GetObjectW(cover, sizeof(info), &info), 0);
}

TEST(LibraryPositions, MapToFlagshipThenRemoteEntries) {
    CatalogueList entries;
    EXPECT_EQ(&PackageAtLibraryPosition(entries, 0), &BuiltInPackages[1]);
    EXPECT_EQ(&PackageAtLibraryPosition(entries, 1), &BuiltInPackages[1]);
    EXPECT_EQ(&PackageAtLibraryPosition(entries, -1), &BuiltInPackages[1]);

    entries.push_back(MakeEntry(L"one", L"One"));
    entries.push_back(MakeEntry(L"two", L"Two"));
    EXPECT_EQ(&PackageAtLibraryPosition(entries, 1), &entries[0]->package);
    EXPECT_EQ(&PackageAtLibraryPosition(entries, 2), &entries[1]->package);
    EXPECT_EQ(&PackageAtLibraryPosition(entries, 3), &BuiltInPackages[1]);
    EXPECT_EQ(&PackageAtLibraryPosition(entries, -5), &BuiltInPackages[1]);

    const auto titles = LibraryTitles(entries);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], L"Ashfall 2");
    EXPECT_EQ(titles[1], L"One");
    EXPECT_EQ(titles[2], L"Two");
}

}  // namespace
}  // namespace talvoren
