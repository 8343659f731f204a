/*
 * Tests drive mapping, path translation, capacity figures, deletion and file access against real
 * files in a temporary folder. The fixture builds folders for drives C and E, and the tests then
 * change the process-wide map, environment or disk and check what the library reports. Expected
 * paths are built from base_, since its name differs on each run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/fs/DriveMap.h"
#include "plat/fs/File.h"
#include "plat/fs/FileOps.h"
#include "plat/fs/OpenFiles.h"
#include "plat/fs/RecordPath.h"

namespace fsys = std::filesystem;
using namespace plat::fs;

namespace {

// A fresh folder per test with drives C and E mapped below it.
class FsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fs_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        fsys::create_directories(base_ + "/c");
        fsys::create_directories(base_ + "/e");
        SetWorkingFolder(base_);
        // C has an absolute root and E a relative one, so both forms are in use throughout the
        // fixture's tests.
        SetDriveMap({{'C', {base_ + "/c", {}}}, {'E', {"e", {}}}});
    }
    void TearDown() override {
        // Cleared here and not only in the test, so that a failed ASSERT cannot leave the variable
        // set for the next one.
        unsetenv("DVR_DRIVES");
        SetWorkingFolder(".");
        fsys::remove_all(base_);
    }
    static void WriteBytes(const std::string& path, size_t size) {
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    }
    std::string base_;
};

TEST(DriveMapParse, ReadsEntriesCapsAndComments) {
    // C, D and H remain: "d" is folded to upper case, and capMB=5 becomes 5 * 1024 * 1024 =
    // 5242880 bytes. The commented E, the digit, the two-letter name and the empty root are
    // dropped.
    const auto drives = ParseDriveMap("C=/a/b; d = rel/x ,capMB=5\n# E=/ignored\n1=/bad;FF=/bad;G=\nH=/h # note");
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives.at('C').root, "/a/b");
    EXPECT_FALSE(drives.at('C').capBytes.has_value());
    EXPECT_EQ(drives.at('D').root, "rel/x");
    EXPECT_EQ(drives.at('D').capBytes.value(), 5u * 1024 * 1024);
    EXPECT_EQ(drives.at('H').root, "/h");
}

TEST_F(FsTest, DriveMapComesFromVariableThenFileThenDefault) {
    std::ofstream(base_ + "/drives.conf") << "D=/from/file\n";
    setenv("DVR_DRIVES", "F=/from/env", 1);
    LoadDriveMap();
    EXPECT_EQ(DriveRoot('F').value(), "/from/env");
    // The file still names D, so its absence shows that the variable replaces the file and is not
    // merged with it.
    EXPECT_FALSE(DriveRoot('D'));

    unsetenv("DVR_DRIVES");
    LoadDriveMap();
    EXPECT_EQ(DriveRoot('d').value(), "/from/file");

    fsys::remove(base_ + "/drives.conf");
    LoadDriveMap();
    // The default root is relative and joined to the working folder as it stands, hence the "/./"
    // in the middle.
    EXPECT_EQ(DriveRoot('C').value(), base_ + "/./drives/C");
}

TEST_F(FsTest, LettersAreCaseFoldedAndOnlyLettersNameDrives) {
    EXPECT_EQ(DriveRoot('c').value(), base_ + "/c");
    EXPECT_EQ(DriveRoot('E').value(), base_ + "/e");  // relative root taken from the working folder
    // D is a letter without a mapping, '[' comes right after 'Z' in ASCII, and 0xC3 is a byte
    // beyond ASCII.
    for (int notADrive : {int('D'), int('.'), int('/'), 0, 0xC3, int('[')}) EXPECT_FALSE(DriveRoot(notADrive)) << notADrive;
    SetDriveMap({{'C', {base_ + "/c", {}}}, {'E', {"e", {}}}, {'Z', {base_ + "/missing", {}}}});
    // Z is mapped, but its folder does not exist, so it is not listed as present.
    EXPECT_EQ(PresentDrives(), "CE");
}

TEST_F(FsTest, WindowsPathsBecomeNativeOnlyInsideTheirDrive) {
    const std::string c = base_ + "/c";
    // An empty native value means refusal. "C:" and "C:\" both give the bare root without a
    // trailing slash, while ".." is refused even where the path would still end inside the base,
    // as in ".\INDEX\..".
    const struct {
        const char* windows;
        std::optional<std::string> native;
    } cases[] = {
        {"C:\\DVR_FILES\\2026-12-15\\2026-12-15-09-10-00-01.avi", c + "/DVR_FILES/2026-12-15/2026-12-15-09-10-00-01.avi"},
        {"c:\\DVR_FILES", c + "/DVR_FILES"},
        {"C:\\", c},
        {"C:", c},
        {".\\INDEX\\2009-03-14-01.idx", base_ + "/INDEX/2009-03-14-01.idx"},
        {"INDEX", base_ + "/INDEX"},
        {"C:\\DVR_FILES\\..\\..\\etc", std::nullopt},
        {"..\\outside", std::nullopt},
        {".\\INDEX\\..", std::nullopt},
        {"C:\\a\\\\b", std::nullopt},
        {"C:\\a/../../b", std::nullopt},
        {"C:\\a\\/etc", std::nullopt},
        {"C:\\a\\x:y", std::nullopt},
        {"\\etc\\passwd", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"C:relative", std::nullopt},
        {"D:\\DVR_FILES", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& test : cases) EXPECT_EQ(ToNativePath(test.windows), test.native) << test.windows;
    EXPECT_EQ(DriveLetterOf("e:\\x"), 'E');
    EXPECT_EQ(DriveLetterOf(".\\INDEX"), 0);
}

TEST_F(FsTest, CapacityCapShrinksAsFilesAreStored) {
    SetDriveCapacity('C', 10u * 1024 * 1024);
    DriveSpace space;
    ASSERT_TRUE(GetDriveSpace('C', space));
    EXPECT_EQ(space.totalBytes, 10u * 1024 * 1024);
    EXPECT_EQ(space.freeBytes, 10u * 1024 * 1024);

    fsys::create_directories(base_ + "/c/DVR_FILES");
    WriteBytes(base_ + "/c/DVR_FILES/a.avi", 3 * 1024 * 1024);
    ASSERT_TRUE(GetDriveSpace('c', space));
    EXPECT_EQ(space.freeBytes, 7u * 1024 * 1024);

    // 3 MB and 11 MB make 14 MB stored under a 10 MB cap; free space must stop at zero and not
    // wrap round as an unsigned number.
    WriteBytes(base_ + "/c/big", 11 * 1024 * 1024);
    ASSERT_TRUE(GetDriveSpace('C', space));
    EXPECT_EQ(space.freeBytes, 0u);

    SetDriveCapacity('C', std::nullopt);
    ASSERT_TRUE(GetDriveSpace('C', space));
    // Without the cap the total depends on the machine, so no exact figure can be expected.
    EXPECT_GT(space.totalBytes, 0u);
    EXPECT_FALSE(GetDriveSpace('Q', space));
}

TEST_F(FsTest, OpenFilesCannotBeDeletedUntilClosed) {
    const std::string path = base_ + "/c/rec.avi";
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::CreateTruncate));
    EXPECT_TRUE(IsFileInUse(path));
    EXPECT_TRUE(IsFileInUse(base_ + "/c/./rec.avi"));  // any spelling of the same file
    EXPECT_FALSE(RemoveFile(path));
    // The file in use stays behind, so the folder is not empty and the final rmdir fails.
    EXPECT_FALSE(RemoveTree(base_ + "/c"));
    EXPECT_TRUE(fsys::exists(path));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(IsFileInUse(path));
    EXPECT_TRUE(RemoveFile(path));
    EXPECT_FALSE(fsys::exists(path));
}

TEST_F(FsTest, RemoveTreeNeverFollowsLinks) {
    fsys::create_directories(base_ + "/outside/deep");
    WriteBytes(base_ + "/outside/keep.bin", 4);
    WriteBytes(base_ + "/outside/deep/keep2.bin", 4);
    const std::string day = base_ + "/c/DVR_FILES/2026-12-15";
    fsys::create_directories(day + "/sub");
    WriteBytes(day + "/a.avi", 4);
    WriteBytes(day + "/sub/b.avi", 4);
    // A read-only file sends RemoveEntryAt through its chmod step before the unlink.
    chmod((day + "/a.avi").c_str(), 0444);
    fsys::create_directory_symlink(base_ + "/outside", day + "/sub/link_to_folder");
    fsys::create_symlink(base_ + "/outside/keep.bin", day + "/link_to_file");

    // Sorted by name, the entries are a.avi, link_to_file and sub, which the indexes below rely
    // on.
    std::vector<DirEntry> entries = ListDirectory(day);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].name, "link_to_file");
    EXPECT_EQ(entries[1].kind, EntryKind::Link);
    EXPECT_EQ(entries[2].kind, EntryKind::Directory);

    EXPECT_TRUE(RemoveTree(day));
    // symlink_status does not follow links, so even a dangling link left at this path would count
    // as existing.
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(day)));
    EXPECT_TRUE(fsys::exists(base_ + "/outside/keep.bin"));
    EXPECT_TRUE(fsys::exists(base_ + "/outside/deep/keep2.bin"));

    // A link given as the tree itself is removed as a link.
    fsys::create_directory_symlink(base_ + "/outside", base_ + "/c/2026-12-16");
    // KindOf sees a Link here, so RemoveTree hands it to RemoveFile and never opens the folder
    // behind it.
    EXPECT_TRUE(RemoveTree(base_ + "/c/2026-12-16"));
    EXPECT_TRUE(fsys::exists(base_ + "/outside/deep/keep2.bin"));
    EXPECT_TRUE(RemoveTree(base_ + "/c/never-there"));
}

TEST_F(FsTest, FileWritesLandAtTheirOffsetsAndShortReadsFail) {
    const std::string path = base_ + "/e/data.bin";
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::ReadWrite));
    ASSERT_TRUE(file.WriteAt(0, "abcdefgh", 8));
    EXPECT_TRUE(file.Close());
    ASSERT_TRUE(file.Open(path, File::Mode::ReadWrite));  // kept, not truncated
    ASSERT_TRUE(file.WriteAt(2, "XY", 2));
    char text[8];
    ASSERT_TRUE(file.ReadAt(0, text, 8));
    EXPECT_EQ(std::string(text, 8), "abXYefgh");
    // Only 4 of the 8 bytes asked for lie beyond offset 4; the next pread returns 0 at the end of
    // the file, which ReadAt treats as failure.
    EXPECT_FALSE(file.ReadAt(4, text, 8));
    EXPECT_EQ(file.Size().value(), 8u);
    EXPECT_TRUE(file.Close());

    EXPECT_FALSE(file.Open(base_ + "/e/missing.bin", File::Mode::Read));
    // Opening a folder for reading succeeds at the system call; the regular-file check in Open is
    // what refuses it.
    EXPECT_FALSE(file.Open(base_ + "/e", File::Mode::Read));
    ASSERT_TRUE(file.Open(path, File::Mode::CreateTruncate));
    // The 8 bytes written earlier are gone. The file stays open here and is closed by its
    // destructor, before TearDown deletes the folder.
    EXPECT_EQ(file.Size().value(), 0u);
}

TEST_F(FsTest, MakeDirectoryTreeCreatesParents) {
    EXPECT_TRUE(MakeDirectoryTree(base_ + "/e/DVR_FILES/2026-12-15"));
    // The second call finds each folder in place and still succeeds, since EEXIST is accepted.
    EXPECT_TRUE(MakeDirectoryTree(base_ + "/e/DVR_FILES/2026-12-15"));
    WriteBytes(base_ + "/e/file", 1);
    // mkdir on "file" reports EEXIST and is passed over; mkdir on "file/sub" then fails because
    // its parent is no folder.
    EXPECT_FALSE(MakeDirectoryTree(base_ + "/e/file/sub"));
    EXPECT_EQ(KindOf(base_ + "/e/file"), EntryKind::File);
    EXPECT_TRUE(RemoveEmptyDirectory(base_ + "/e/DVR_FILES/2026-12-15"));
    // This folder still holds DVR_FILES and file, so rmdir refuses it.
    EXPECT_FALSE(RemoveEmptyDirectory(base_ + "/e"));
}

}  // namespace
