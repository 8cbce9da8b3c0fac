// Checking an installed game's files from the library, and repairing what the check found: the
// check runs on the frame's worker while the side panel shows its progress in the install
// view's place; its finding stays in the panel until the selection or the page changes, and
// damage the catalogue can mend is offered for repair, which runs as the library's install.
#include <algorithm>

#include "common/file_checks.h"
#include "install/install_layout.h"
#include "install/installed_games.h"
#include "library/library_face.h"
#include "library/verification_texts.h"
#include "ui/child_control.h"

namespace talvoren {
namespace {

constexpr UINT verifyTickMs = 250;

int PercentOf(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0;
    return static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total));
}

}  // namespace

// The catalogue's version finished installing, its program gone since.
bool LibraryFace::ReadyButDamaged(const Choice& choice) const {
    return choice.entry != nullptr && !choice.installed && !choice.unlisted &&
           !choice.folder.empty() && IsRegularNonLinkFile(choice.folder / readyMarkerName);
}

// The installed version's folder: the catalogue's, or the older one an update would replace.
std::filesystem::path LibraryFace::VerifiedFolderOf(const Choice& choice) const {
    if (choice.entry == nullptr) return {};  // the flagship keeps no record
    if (choice.installed || ReadyButDamaged(choice)) return choice.folder;
    return choice.older ? choice.olderFolder : std::filesystem::path();
}

void LibraryFace::VerifyOrRepair() {
    const LibraryParts& f = f_;
    if (!Shown() || Busy() || host_.InstallRunning() || f.installShown || f.verifyShown ||
        f.libraryPage != LibraryPage::Library) {
        return;
    }
    const Choice choice = SelectedGame();
    const std::filesystem::path folder = VerifiedFolderOf(choice);
    if (folder.empty() || Uninstalling(*choice.package)) return;
    if (f.repairOffered && f.verifyNoteFor == choice.package->id) {
        StartRepair(choice);
        return;
    }
    StartVerification(choice, folder);
}

void LibraryFace::StartVerification(const Choice& choice, const std::filesystem::path& folder) {
    LibraryParts& f = f_;
    const std::wstring id(choice.package->id);
    const std::optional<InstallRecord> record = ReadInstallRecord(folder);
    // Installed before records listed their files, or the record unreadable: nothing to check
    // against.
    if (!record || !record->manifestKnown) {
        SetVerifyNote(id, verifyUnavailableText);
        Rebuild(false);
        return;
    }
    if (!host_.StartVerification(id, folder, *record)) {
        SetVerifyNote(id, verifyFailedText);
        Rebuild(false);
        return;
    }
    SetVerifyNote({}, {});
    f.verifyShown = true;
    f.installViewStage = 0;
    f.installViewPercent = 0;
    SetTimer(container_, verifyTickTimerId, verifyTickMs, nullptr);
    Rebuild(false);
    OnVerifyTick();
    // As for an install: a place from which no key cancels it by mistake.
    SetFocus(f.progressBar);
}

void LibraryFace::OnVerifyTick() {
    LibraryParts& f = f_;
    if (!f.verifyShown) return;
    const Host::Transfer bytes = host_.VerificationTransfer();
    const int percent = PercentOf(bytes.done, bytes.total);
    if (percent != f.installViewPercent && f.progressBar != nullptr) {
        InvalidateRect(f.progressBar, nullptr, FALSE);
    }
    f.installViewPercent = percent;
    SetControlText(f.progressPercent, std::to_wstring(percent) + L"%");
    // It may need another line in a narrow column: placed again then.
    if (SetControlText(f.downloadDetail, VerifyingDetailText(bytes.done, bytes.total))) Layout();
}

void LibraryFace::CancelVerification() {
    LibraryParts& f = f_;
    if (!f.verifyShown) return;
    host_.CancelVerification();
    // A disabled button keeps no focus: it goes to the bar, still in the Tab order.
    if (GetFocus() == f.cancelDownloadButton) SetFocus(f.progressBar);
    EnableWindow(f.cancelDownloadButton, FALSE);
}

// The worker's result: the panel comes back with what it found (nothing after a cancel).
void LibraryFace::OnVerificationEnded() {
    LibraryParts& f = f_;
    const std::optional<VerificationResult> result = host_.TakeVerificationResult();
    if (!result || !f.verifyShown) return;
    KillTimer(container_, verifyTickTimerId);
    f.verifyShown = false;
    f.installViewPercent = 0;
    EnableWindow(f.cancelDownloadButton, TRUE);
    const Choice choice = SelectedGame();
    const std::wstring id(choice.package->id);
    switch (result->outcome) {
    case VerificationOutcome::Cancelled:
        break;
    case VerificationOutcome::Unavailable:
        SetVerifyNote(id, verifyUnavailableText);
        break;
    case VerificationOutcome::Failed:
        SetVerifyNote(id, verifyFailedText);
        break;
    case VerificationOutcome::Done: {
        const VerificationReport& found = result->report;
        SetVerifyNote(id, VerificationFindingText(found.damaged.size(), found.missing.size(),
                                                  found.extra.size()));
        // Mended from the catalogue's package only when it lists exactly the installed
        // version: an update on offer replaces every file anyway.
        const std::filesystem::path folder = VerifiedFolderOf(choice);
        std::optional<InstallRecord> record =
            found.Whole() ? std::nullopt : ReadInstallRecord(folder);
        if (record && folder == choice.folder && !choice.unlisted && choice.entry != nullptr &&
            record->game.version == choice.entry->version) {
            f.repairOffered = true;
            repairFolder_ = folder;
            repairRecord_ = std::move(record);
            repairFound_ = found;
        }
        break;
    }
    }
    if (!Shown() || host_.GameRunning()) return;
    Rebuild(false);
    SetFocus(IsWindowVisible(f.verifyButton) ? f.verifyButton : f.primaryButton);
}

void LibraryFace::StartRepair(const Choice& choice) {
    LibraryParts& f = f_;
    if (!repairRecord_ || repairFolder_ != VerifiedFolderOf(choice)) return;
    installPackage_ = choice.package;
    installFolder_ = repairFolder_;
    installRecorded_.reset();
    f.failedAttempts = 0;
    f.repairShown = true;
    host_.StartLibraryRepair(*choice.package, repairFolder_, *repairRecord_, repairFound_);
    if (f.installShown) {
        SetFocus(f.progressBar);
    } else {
        f.repairShown = false;  // nothing started: the offer stays
    }
}

// One note at a time; a new one (or none) ends the offered repair with the old.
void LibraryFace::SetVerifyNote(std::wstring_view gameId, std::wstring note) {
    f_.verifyNoteFor = gameId;
    f_.verifyNote = std::move(note);
    f_.repairOffered = false;
    repairRecord_.reset();
    repairFound_ = {};
    repairFolder_.clear();
}

// Told until the selection or the page changes, and never over a running repair.
void LibraryFace::ForgetStaleVerifyNote(const Choice& choice) {
    if (f_.verifyNoteFor.empty() || f_.repairShown) return;
    if (f_.libraryPage != LibraryPage::Library || choice.package->id != f_.verifyNoteFor) {
        SetVerifyNote({}, {});
    }
}

}  // namespace talvoren
