// Walking and deleting trees that hold real links, made through Wine as Unix links: a link is
// never followed, whatever the tree holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/link_safe_tree.h"
#include "common/unique_handle.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::UnixSymlink;
using testing::WriteFile;

// A game-like tree and, beside it, files that must survive whatever happens to the tree.
class TreeWithOutsideFiles : public ::testing::Test {
protected:
    // Also called by hand between the link cases below, to rebuild the tree after each deletion.
    // The lengths of "MZ" (2 bytes) and "nivel" (5 bytes) enter the byte count of the deletion
    // test, so changing either text changes that sum.
    void SetUp() override {
        WriteFile(tree / L"bin" / L"game.exe", "MZ");
        WriteFile(tree / L"bin" / L"data" / L"level.bin", "nivel");
        fs::create_directories(tree / L"empty");
        WriteFile(outside / L"importante.txt", "no borrar");
        WriteFile(outsideFile, "tampoco");
    }
    // Unix links are removed before the temporary folder, whose removal would follow them.
    void Link(const fs::path& target, const fs::path& link) {
        // The link is stored before it is checked, so the fixture owns it even when the assertion
        // ends this helper.
        links.push_back(std::make_unique<UnixSymlink>(target, link));
        ASSERT_TRUE(links.back()->made());
    }
    void ExpectOutsideIntact() const {
        EXPECT_EQ(ReadFile(outside / L"importante.txt"), "no borrar");
        EXPECT_EQ(ReadFile(outsideFile), "tampoco");
    }

    // Declaration order matters: the paths below are built from root, so it comes first, and
    // members are destroyed in reverse, so links goes before the folder that holds them.
    TempDir root;
    const fs::path tree = root / L"juego";
    const fs::path outside = root / L"fuera";
    const fs::path outsideFile = root / L"suelto.txt";
    std::vector<std::unique_ptr<UnixSymlink>> links;
};

TEST_F(TreeWithOutsideFiles, PlainTreeIsDeletedWholeReadOnlyFilesIncluded) {
    // Windows refuses to delete a file with this attribute set, so a whole deletion has to deal
    // with it first.
    SetFileAttributesW((tree / L"bin" / L"data" / L"level.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(CheckPlainTree(tree, TreeWalk::Inspect), TreeFault::None);
    EXPECT_TRUE(DeleteTreeNoFollow(tree));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(DeleteTreeNoFollow(tree)) << "an absent tree is no failure";
    ExpectOutsideIntact();
}

TEST_F(TreeWithOutsideFiles, LinksAnywhereAreSeenAndNeverFollowed) {
    struct Case {
        const wchar_t* name;
        bool toFolder;
        fs::path link;
    };
    const Case cases[] = {
        {L"folder link deep inside", true, tree / L"bin" / L"data" / L"enlace"},
        {L"folder link at the top", true, tree / L"enlace"},
        {L"file link", false, tree / L"bin" / L"settings.toml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link(c.toFolder ? outside : outsideFile, c.link);
        // Each kind of walk must answer Link, even though everything else in the tree is plain.
        for (const TreeWalk walk :
             {TreeWalk::Inspect, TreeWalk::FlushFiles, TreeWalk::ProbeDelete}) {
            EXPECT_EQ(CheckPlainTree(tree, walk), TreeFault::Link);
        }
        // Wine cannot remove a Unix link as itself, so the link and its folders stay; on
        // Windows the link itself goes. Either way nothing it points at is touched.
        DeleteTreeNoFollow(tree);
        ExpectOutsideIntact();
        EXPECT_FALSE(fs::exists(tree / L"bin" / L"game.exe")) << "the plain files still go";
        // The order counts: with the link gone, the second deletion can clear the folders it kept
        // alive, and SetUp then gives the next case a full tree without links.
        links.clear();
        DeleteTreeNoFollow(tree);
        SetUp();
    }
}

TEST_F(TreeWithOutsideFiles, RootThatIsALinkIsNeitherWalkedNorFollowed) {
    const fs::path linkedRoot = root / L"acceso";
    Link(outside, linkedRoot);
    // The target holds nothing but a plain file, so an answer of None would mean the walk had gone
    // through the link.
    EXPECT_EQ(CheckPlainTree(linkedRoot, TreeWalk::Inspect), TreeFault::Link);
    DeleteTreeNoFollow(linkedRoot);
    ExpectOutsideIntact();
}

TEST_F(TreeWithOutsideFiles, FileHeldOpenWithoutDeleteSharingIsInUse) {
    const fs::path held = tree / L"bin" / L"data" / L"level.bin";
    {
        // Sharing reads but not deletion makes any other open that asks for delete access fail,
        // while looking at the file still works. The inner block closes the handle before the last
        // probe, which must then succeed.
        UniqueKernelHandle open(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(open);
        EXPECT_EQ(CheckPlainTree(tree, TreeWalk::ProbeDelete), TreeFault::InUse);
        EXPECT_EQ(CheckPlainTree(tree, TreeWalk::Inspect), TreeFault::None);
    }
    EXPECT_EQ(CheckPlainTree(tree, TreeWalk::ProbeDelete), TreeFault::None);
    EXPECT_TRUE(fs::exists(held)) << "a probe deletes nothing";
}

TEST_F(TreeWithOutsideFiles, AStoppedWalkEndsBeforeItsNextEntry) {
    const fs::path held = tree / L"bin" / L"data" / L"level.bin";
    UniqueKernelHandle open(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open);
    // The held file tells the two outcomes apart: a walk that reaches it answers InUse, as the
    // second call shows with the flag down, so Stopped means the walk ended before getting there.
    const std::atomic<bool> stop{true};
    EXPECT_EQ(CheckPlainTree(tree, TreeWalk::ProbeDelete, &stop), TreeFault::Stopped);
    const std::atomic<bool> going{false};
    EXPECT_EQ(CheckPlainTree(tree, TreeWalk::ProbeDelete, &going), TreeFault::InUse);
    EXPECT_TRUE(fs::exists(held));
}

TEST_F(TreeWithOutsideFiles, FlushingKeepsContentAndReadOnlyAttributes) {
    const fs::path readOnly = tree / L"bin" / L"data" / L"level.bin";
    // Flushing a file on Windows takes write access, which this attribute denies. A walk that
    // lifts the attribute to get through must put it back, hence the check afterwards.
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(CheckPlainTree(tree, TreeWalk::FlushFiles), TreeFault::None);
    EXPECT_NE(GetFileAttributesW(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ReadFile(readOnly), "nivel");
    EXPECT_EQ(ReadFile(tree / L"bin" / L"game.exe"), "MZ");
    EXPECT_TRUE(FlushFileToDisk(tree / L"bin" / L"game.exe"));
    EXPECT_FALSE(FlushFileToDisk(tree / L"bin" / L"missing.exe"));
}

TEST_F(TreeWithOutsideFiles, SingleEntryDeleteNeverEmptiesAFolder) {
    // The folder still holds files, so the call must fail and leave them; the empty folder below
    // is accepted.
    EXPECT_FALSE(DeleteEntryNoFollow(tree / L"bin"));
    EXPECT_TRUE(fs::exists(tree / L"bin" / L"game.exe"));
    EXPECT_TRUE(DeleteEntryNoFollow(tree / L"empty"));
    EXPECT_TRUE(DeleteEntryNoFollow(tree / L"bin" / L"game.exe"));
    EXPECT_FALSE(fs::exists(tree / L"bin" / L"game.exe"));
    EXPECT_FALSE(DeleteEntryNoFollow(tree / L"bin" / L"game.exe")) << "nothing left to delete";

    Link(outsideFile, tree / L"bin" / L"enlace.txt");
    // The result is not checked, since whether the link itself can be removed depends on the
    // system; what matters is that its target survives.
    DeleteEntryNoFollow(tree / L"bin" / L"enlace.txt");
    ExpectOutsideIntact();
}

TEST_F(TreeWithOutsideFiles, ADeletionCountsWhatItFreesAndAStopLeavesEverything) {
    WriteFile(tree / L"bin" / L"data" / L"grande.pak", std::string(300000, 'g'));
    SetFileAttributesW((tree / L"bin" / L"data" / L"grande.pak").c_str(), FILE_ATTRIBUTE_READONLY);
    // What a link inside points at is neither deleted nor counted.
    Link(outsideFile, tree / L"bin" / L"enlace.txt");
    // game.exe, level.bin and grande.pak: 300007 bytes. Counting the link's target, "tampoco",
    // would add 7 and give 300014.
    const std::uint64_t plainBytes = 2 + 5 + 300000;

    std::atomic<bool> stop{true};
    TreeDeletion stopped{&stop};
    EXPECT_FALSE(DeleteTreeNoFollow(tree, stopped));
    EXPECT_EQ(stopped.bytesFreed, 0u);
    EXPECT_EQ(ReadFile(tree / L"bin" / L"game.exe"), "MZ") << "stopped before the first entry";

    // The deletion takes the flag by address, so one flag serves both runs; each run has its own
    // TreeDeletion, so the second count starts afresh.
    stop = false;
    TreeDeletion deletion{&stop};
    DeleteTreeNoFollow(tree, deletion);
    EXPECT_EQ(deletion.bytesFreed, plainBytes);
    EXPECT_FALSE(fs::exists(tree / L"bin" / L"data" / L"grande.pak"));
    ExpectOutsideIntact();
    links.clear();
    // Without a stop flag this run goes to the end. Only folders should remain by now, so a file
    // the previous run had missed would show up here as freed bytes.
    TreeDeletion rest;
    EXPECT_TRUE(DeleteTreeNoFollow(tree, rest));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(rest.bytesFreed, 0u) << "nothing counted twice";
}

TEST_F(TreeWithOutsideFiles, LongPathFormsWork) {
    // The prefix turns off Windows' own path normalisation, so what follows it must already be
    // absolute. The final check uses the ordinary form, showing that both name the same tree.
    const fs::path longTree = L"\\\\?\\" + fs::absolute(tree).wstring();
    EXPECT_EQ(CheckPlainTree(longTree, TreeWalk::FlushFiles), TreeFault::None);
    EXPECT_TRUE(DeleteTreeNoFollow(longTree));
    EXPECT_FALSE(fs::exists(tree));
}

}  // namespace
}  // namespace talvoren
