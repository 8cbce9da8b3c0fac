#include "support/library_games.h"

#include "common/client_registry.h"
#include "install/install_layout.h"
#include "install/install_pipeline.h"
#include "support/main_window.h"
#include "ui/child_control.h"

namespace talvoren::testing {

std::unique_ptr<CatalogueEntry> MakeEntry(const EntrySpec& spec) {
    CatalogueEntry::Fields fields;
    fields.id = spec.id;
    fields.title = spec.title;
    fields.version = L"1.0.0";
    fields.url = spec.url;
    fields.sha256 = spec.sha256;
    fields.exePath = spec.exePath;
    fields.packageSize = spec.packageSize;
    fields.installSize = spec.installSize;
    fields.languages = spec.languages;
    return std::make_unique<CatalogueEntry>(std::move(fields));
}

CatalogueList MakeCatalogue(const std::vector<EntrySpec>& specs) {
    CatalogueList list;
    for (const EntrySpec& spec : specs) list.push_back(MakeEntry(spec));
    return list;
}

std::filesystem::path InstallFixture(const char* name) {
    return BinaryDir().parent_path() / L"test-fixtures" / L"install" / name;
}

std::unique_ptr<CatalogueEntry> ServedEntry(ServerSite& site, const char* fixture,
                                            const std::wstring& id, const std::wstring& title,
                                            const std::wstring& exePath,
                                            std::optional<std::uint64_t> installSize) {
    const std::string bytes = ReadFile(InstallFixture(fixture));
    site.Put(fixture, bytes);
    EntrySpec spec{id, title};
    spec.url = site.Url(fixture);
    spec.sha256 = site.Sha256(fixture);
    spec.packageSize = bytes.size();
    spec.installSize = installSize.value_or(2 * bytes.size());
    spec.exePath = exePath;
    return MakeEntry(spec);
}

void SetGamesLocation(const std::filesystem::path& root) { WriteGamesStorage(root.wstring()); }

void OpenLibraryTest::SetUp() {
    SetGamesLocation(gamesRoot.path());
    ASSERT_TRUE(OpenMainWindow(desktop));
    desktop.OpenLibrary();
    ASSERT_EQ(desktop.CurrentFace(), Face::Library);
    ASSERT_TRUE(WaitUntil([&] { return !desktop.CatalogueRefreshing(); }));
    PumpMessages();
}

void OpenLibraryTest::TearDown() { CloseMainWindow(desktop); }

InstallJob::Work OpenLibraryTest::Installs() {
    return [this](const GamePackage& package, const std::filesystem::path& folder,
                  const std::atomic<bool>& cancel, const InstallProgress& progress) {
        if (scriptInstalls) {
            scripted.Work()(package, folder, cancel, progress);
        } else {
            InstallPackage(package, folder, cancel, progress);
        }
    };
}

void OpenLibraryTest::InstallSelectedGame() {
    Click(desktop, PrimaryActionCommand);
    ASSERT_EQ(desktop.Library().Parts().libraryPage, LibraryPage::InstallConfirm);
    Click(desktop, ConfirmPageCommand);
    ASSERT_TRUE(desktop.Library().Parts().installShown);
}

std::filesystem::path LibraryInstallDir(const GamePackage& package) {
    return ResolveInstallDir(package, deployment::libraryKey);
}

void MarkInstalled(const GamePackage& package) {
    const std::filesystem::path dir = LibraryInstallDir(package);
    WriteFile(GameExecutable(package, dir), "MZ");
    WriteFile(dir / std::wstring(readyMarkerName), "");
}

void OpenLibraryTest::DeliverCatalogue(CatalogueList entries) {
    ASSERT_TRUE(WaitUntil([&] { return !desktop.CatalogueRefreshing(); }));
    catalogue.Next(std::move(entries));
    desktop.StartCatalogueRefresh();
    ASSERT_TRUE(WaitUntil([&] { return !desktop.CatalogueRefreshing(); }));
}

void Click(DesktopWindow& desktop, WORD id) {
    const HWND control = desktop.FindControl(id);
    ASSERT_NE(control, nullptr) << id;
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
}

void SelectGame(DesktopWindow& desktop, int position) {
    const HWND list = desktop.Library().Parts().gameList;
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(position), 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GameListCommand, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

bool IsShown(HWND control) { return HasVisibleStyle(control); }

bool IsEnabled(HWND control) { return control != nullptr && IsWindowEnabled(control) != FALSE; }

}  // namespace talvoren::testing
