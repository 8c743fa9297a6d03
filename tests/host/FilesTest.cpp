// Files on the real file system and folder watches delivered on the main loop.
#include "platform/host/HostFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "host/HostTestSupport.h"
#include "platform/qt/QtMainLoop.h"

namespace vemble::plat::host {
namespace {

using test::TempDir;
using ::testing::ElementsAre;

// Bases are built before members, so WithQtApp is ready when the Qt main loop is made. The files
// object is declared last because it takes both loops, and so it is destroyed before them.
class FilesTest : public test::WithQtApp, public ::testing::Test {
 protected:
  unsigned modeOf(const std::string& path) {
    // Zeroed so that a failed stat gives mode 0, which matches none of the modes the tests expect.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
  }

  TempDir dir;
  qt::QtMainLoop main;
  IoThread io{"test.io"};
  HostFiles files{io.loop(), main};
};

TEST_F(FilesTest, WriteReplacesWholeAndKeepsNoTemporaryFile) {
  std::string path = dir / "state.json";
  ASSERT_TRUE(files.write(path, "first version, rather long", 0600));
  EXPECT_EQ(modeOf(path), 0600u);
  ASSERT_TRUE(files.write(path, "second", 0644));  // a replaced file keeps its mode
  // The second text is shorter than the first, 6 bytes against 26, so a write over the old content
  // without truncation would leave a tail here and in the size.
  EXPECT_EQ(*files.read(path), "second");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(files.size(path), 6u);
  // A temporary file left beside the target would appear in this list.
  EXPECT_THAT(files.list(dir.path()), ElementsAre("state.json"));
  EXPECT_TRUE(files.modifiedWall(path).has_value());
}

TEST_F(FilesTest, WriteDoesNotCreateFolders) {
  auto r = files.write(dir / "missing/file", "x");
  EXPECT_FALSE(r);
  EXPECT_THAT(r.error(), ::testing::HasSubstr("missing/file"));
  // A failed write leaves nothing behind, neither the missing folder nor a partial file.
  EXPECT_THAT(files.list(dir.path()), ::testing::IsEmpty());
}

TEST_F(FilesTest, AppendCreatesOnlyWhenAsked) {
  std::string log = dir / "Logs/Vemble.log";
  EXPECT_FALSE(files.append(log, "line 1\n", /*create=*/false));
  EXPECT_FALSE(files.exists(dir / "Logs"));
  // With create set, append also makes the missing parent folder, unlike write.
  ASSERT_TRUE(files.append(log, "line 1\n", /*create=*/true, 0600));
  ASSERT_TRUE(files.append(log, "line 2\n", /*create=*/false));
  EXPECT_EQ(*files.read(log), "line 1\nline 2\n");
  EXPECT_EQ(modeOf(log), 0600u);
}

TEST_F(FilesTest, QueriesRemovalsAndPaths) {
  std::string sub = dir / "a/b";
  ASSERT_TRUE(files.makeDirectories(sub));
  ASSERT_TRUE(files.makeDirectories(sub));  // already there
  EXPECT_TRUE(files.isDirectory(sub));
  ASSERT_TRUE(files.write(sub + "/f", "x"));
  EXPECT_FALSE(files.isDirectory(sub + "/f"));
  EXPECT_TRUE(files.writable(sub + "/f"));
  std::filesystem::create_symlink(sub + "/f", dir / "link");
  // The expected path is resolved too, because the temporary folder may itself be reached through
  // a link.
  EXPECT_EQ(files.realPath(dir / "link"), std::filesystem::canonical(sub + "/f").string());
  EXPECT_EQ(files.realPath(dir / "nothing"), std::nullopt);

  // Removal is not recursive, so the steps below go from the file up to its folder.
  EXPECT_FALSE(files.remove(dir / "a"));  // not empty
  ASSERT_TRUE(files.remove(dir / "link"));
  EXPECT_TRUE(files.exists(sub + "/f"));  // the link went, not its target
  ASSERT_TRUE(files.remove(sub + "/f"));
  ASSERT_TRUE(files.remove(sub));
  EXPECT_FALSE(files.remove(sub));  // already gone
  EXPECT_FALSE(files.read(sub).ok());
  EXPECT_EQ(files.size(sub), std::nullopt);
}

TEST_F(FilesTest, AFolderWatchDeliversOnTheMainLoopForTheKindsAsked) {
  int writes = 0, deletes = 0;
  // Once false it stays false, so a single callback on another thread is enough to fail the check.
  bool onMain = true;
  Token writeWatch = files.watchDir(dir.path(), static_cast<uint32_t>(WatchEvent::Write), [&] {
    ++writes;
    onMain = onMain && main.isMainThread();
  });
  Token deleteWatch =
      files.watchDir(dir.path(), static_cast<uint32_t>(WatchEvent::Delete), [&] { ++deletes; });
  ASSERT_TRUE(writeWatch);
  ASSERT_TRUE(files.append(dir / "new", "x", true));
  // Callbacks arrive while the test runs the main loop, which is why plain integers serve as
  // counters.
  main.runUntil([&] { return writes > 0; }, 20);
  EXPECT_GT(writes, 0);
  EXPECT_TRUE(onMain);
  // Gives a wrongly delivered delete callback time to arrive before its absence is checked.
  main.runFor(0.05);
  EXPECT_EQ(deletes, 0);

  ASSERT_TRUE(files.remove(dir / "new"));
  main.runUntil([&] { return deletes > 0; }, 20);
  EXPECT_EQ(deletes, 1);

  writeWatch.reset();
  // Read after the reset, so callbacks delivered earlier are already counted; the append that
  // follows would have raised the count under a live watch.
  int before = writes;
  ASSERT_TRUE(files.append(dir / "after", "x", true));
  main.runFor(0.1);
  EXPECT_EQ(writes, before);
}

TEST_F(FilesTest, AMissingFolderCannotBeWatched) {
  // A failed watch returns an empty token, which tests as false.
  EXPECT_FALSE(files.watchDir(dir / "missing", static_cast<uint32_t>(WatchEvent::Write), [] {}));
}

TEST(HostFilesMask, MapsEachKind) {
  for (WatchEvent e : {WatchEvent::Write, WatchEvent::Rename, WatchEvent::Delete}) {
    uint32_t bit = static_cast<uint32_t>(e);
    // The kind goes to an inotify mask and back, and must return alone: if two kinds shared a mask
    // bit, the way back would yield both and the comparison would fail.
    EXPECT_EQ(HostFiles::eventsOf(HostFiles::inotifyMask(bit)), bit);
  }
}

}  // namespace
}  // namespace vemble::plat::host
