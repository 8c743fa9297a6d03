// The simulated file system through the Files interface: atomic replace, modes and permissions,
// virtual modification times, errors, paths and folder watches.

#include "platform/sim/SimFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using WatchEvent = plat::WatchEvent;

// Tests change the tree from two sides. files() is the interface the program uses and obeys the
// modes, while sim() is the script's hand, which makes entries, sets and reads modes, and touches
// paths as another process would. Paths are built with at(), below the home folder of the current
// world.
class SimFilesTest : public test::SimTest {
 protected:
  plat::sim::SimFiles& sim() { return world().files(); }
  plat::Files& files() { return plat::files(); }
  std::string home() { return world().system().home(); }
  std::string at(const std::string& name) { return home() + "/" + name; }
  // A failed read comes back as its error in angle brackets, so a comparison with the expected
  // contents fails with the reason in its message.
  std::string readText(const std::string& path) {
    auto r = files().read(path);
    return r ? *r : "<" + r.error() + ">";
  }

  // Counts the deliveries of a watch, checking that each comes on the main thread.
  plat::Token watch(const std::string& dir, uint32_t events, int& count) {
    // The callback holds a reference to the caller's counter, so the counter must outlive the
    // watch. The returned token keeps the watch alive, and it tests false when the folder cannot
    // be watched.
    return files().watchDir(dir, events, [&count] {
      EXPECT_TRUE(plat::mainLoop().isMainThread());
      ++count;
    });
  }
  // Folds the events into the mask that watchDir takes, one bit pattern OR-ed in per event. An
  // empty list gives 0.
  static uint32_t bits(std::initializer_list<WatchEvent> events) {
    uint32_t out = 0;
    for (WatchEvent e : events) out |= static_cast<uint32_t>(e);
    return out;
  }
};

TEST_F(SimFilesTest, AWorldStartsWithAnEmptyHomeFolder) {
  EXPECT_TRUE(files().isDirectory(home()));
  EXPECT_TRUE(files().writable(home()));
  EXPECT_THAT(files().list(home()), IsEmpty());
  EXPECT_TRUE(files().isDirectory("/"));
  EXPECT_EQ(plat::system().home(), home());
}

TEST_F(SimFilesTest, WriteReplacesTheWholeFileAndKeepsItsMode) {
  std::string path = at("state.json");
  ASSERT_TRUE(files().write(path, "first version, rather long", 0600));
  EXPECT_EQ(sim().mode(path), 0600u);
  // The mode argument counts only for a file that does not exist yet, so 0644 is ignored here and
  // 0600 stays. The new text is also shorter than the old one: a size of 6 proves that no tail of
  // the first version is left behind.
  ASSERT_TRUE(files().write(path, "second", 0644));
  EXPECT_EQ(readText(path), "second");
  EXPECT_EQ(files().size(path), 6u);
  EXPECT_EQ(sim().mode(path), 0600u) << "a replaced file keeps its mode";
  // Nothing else is left in the folder: the replace happens in one step.
  EXPECT_THAT(files().list(home()), ElementsAre("state.json"));
}

TEST_F(SimFilesTest, WriteMakesNoFolders) {
  // Unlike append with create, write does not make the parent folder. The error is the full path,
  // a colon and the reason, and the failed call leaves no half-made folder.
  auto r = files().write(at("missing/file"), "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), at("missing/file") + ": No such file or directory");
  EXPECT_FALSE(files().exists(at("missing")));
  EXPECT_THAT(files().list(home()), IsEmpty());
}

TEST_F(SimFilesTest, AFailedReplaceLeavesTheOldFile) {
  std::string dir = at("Settings"), path = dir + "/prefs.json";
  sim().put(path, "old", 0600);
  // The file itself stays writable at 0600. Mode 0555 takes the write permission from the folder,
  // and a replace needs that permission because it puts a new entry in the old one's place.
  sim().setMode(dir, 0555);
  auto r = files().write(path, "new");
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("Permission denied"));
  EXPECT_EQ(readText(path), "old");
  EXPECT_EQ(sim().mode(path), 0600u);
  EXPECT_THAT(files().list(dir), ElementsAre("prefs.json"));
}

TEST_F(SimFilesTest, NewEntriesTakeTheirModeLessTheUmask) {
  ASSERT_TRUE(files().write(at("open"), "x", 0666));
  ASSERT_TRUE(files().write(at("private"), "x", 0600));
  ASSERT_TRUE(files().append(at("Logs/app.log"), "x", /*create=*/true, 0640));
  ASSERT_TRUE(files().makeDirectories(at("a/b")));
  // The expected modes follow from a umask of 022: 0666 loses the write bits of group and others
  // and becomes 0644, while 0600 and 0640 have none of those bits to lose. Folders made on the way
  // get 0755, even Logs, whose file was asked for with 0640.
  EXPECT_EQ(sim().mode(at("open")), 0644u);
  EXPECT_EQ(sim().mode(at("private")), 0600u);
  EXPECT_EQ(sim().mode(at("Logs/app.log")), 0640u);
  EXPECT_EQ(sim().mode(at("Logs")), 0755u);
  EXPECT_EQ(sim().mode(at("a")), 0755u);
  EXPECT_EQ(sim().mode(at("a/b")), 0755u);
}

TEST_F(SimFilesTest, AppendCreatesOnlyWhenAsked) {
  std::string log = at("Library/Logs/Vemble.log");
  // Both the file and its folders are missing here. Without create, the append must fail and leave
  // not even the first folder, Library, behind.
  auto refused = files().append(log, "line 1\n", /*create=*/false);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr("No such file or directory"));
  EXPECT_FALSE(files().exists(at("Library")));
  ASSERT_TRUE(files().append(log, "line 1\n", /*create=*/true, 0600));
  // No mode is passed this time. The file exists, so it keeps the 0600 from its creation.
  ASSERT_TRUE(files().append(log, "line 2\n", /*create=*/false));
  EXPECT_EQ(readText(log), "line 1\nline 2\n");
  EXPECT_EQ(sim().mode(log), 0600u);
  EXPECT_TRUE(files().isDirectory(at("Library/Logs")));
}

TEST_F(SimFilesTest, PermissionsDecideWhatCanBeOpened) {
  std::string dir = at("box"), file = dir + "/f";
  struct Case {
    const char* name;
    unsigned fileMode, dirMode;
    // The expected outcome of each operation in the loop below. Read, append and writable depend
    // on the file's own mode; replace, create and remove depend on the folder's mode.
    bool read, append, replace, create, remove, writable;
  };
  const Case cases[] = {
      {"ordinary", 0644, 0755, true, true, true, true, true, true},
      // The file cannot be opened for writing, but its folder may take a new one in its place.
      {"read-only file", 0444, 0755, true, false, true, true, true, false},
      {"file that cannot be opened", 0, 0755, false, false, true, true, true, false},
      // The folder takes no new entry and loses none; its files stay writable.
      {"read-only folder", 0644, 0555, true, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim().put(file, "data");
    sim().put(dir + "/victim", "x");
    sim().setMode(file, c.fileMode);
    sim().setMode(dir, c.dirMode);
    EXPECT_EQ(files().read(file).ok(), c.read);
    // The append runs before the replace, so it meets the file with the mode under test and its
    // first contents.
    EXPECT_EQ(files().append(file, "+", false).ok(), c.append);
    EXPECT_EQ(files().writable(file), c.writable);
    EXPECT_EQ(files().write(dir + "/new", "n").ok(), c.create);
    EXPECT_EQ(files().remove(dir + "/victim").ok(), c.remove);
    // The mode is taken just before the replace because it must be the same afterwards whether the
    // replace succeeds, as with mode 0, or is refused, as in the read-only folder.
    auto before = sim().mode(file);
    EXPECT_EQ(files().write(file, "replaced").ok(), c.replace);
    EXPECT_EQ(sim().mode(file), before);
    EXPECT_TRUE(files().exists(file));
    // The folder must be writable again before the clean-up, or the removals would be refused
    // after the 0555 case. Emptying it lets each case start without the "new" file of the one
    // before.
    sim().setMode(dir, 0755);
    for (const auto& name : files().list(dir)) ASSERT_TRUE(files().remove(dir + "/" + name));
  }
}

TEST_F(SimFilesTest, AnUnreadableFolderListsNothingAndCannotBeWatched) {
  std::string dir = at("secret");
  sim().put(dir + "/a", "x");
  // Mode 0333 leaves write and search but takes read away. Names can then no longer be listed, yet
  // an entry whose name is known is still found, as the exists check below shows.
  sim().setMode(dir, 0333);
  // list has no way to report an error here: an unreadable folder looks like an empty one. Only
  // the restored mode shows that "a" was there all along.
  EXPECT_THAT(files().list(dir), IsEmpty());
  int count = 0;
  EXPECT_FALSE(watch(dir, bits({WatchEvent::Write}), count));
  EXPECT_TRUE(files().exists(dir + "/a"));
  sim().setMode(dir, 0755);
  EXPECT_THAT(files().list(dir), ElementsAre("a"));
}

TEST_F(SimFilesTest, ErrorsNameThePathAndTheReason) {
  sim().put(at("file"), "x");
  sim().put(at("full/inside"), "x");
  struct Case {
    const char* name;
    plat::Expected<bool, std::string> result;
    std::string error;
  };
  // Brings the result of read, which carries the text, to the type of the other operations, so
  // that all of them fit in one table.
  auto readError = [&](const std::string& path) -> plat::Expected<bool, std::string> {
    auto r = files().read(path);
    if (r) return true;
    return plat::Expected<bool, std::string>::failure(r.error());
  };
  // The operations run while this table is built, from top to bottom, and the loop only compares
  // their results. A new row therefore acts on the same two files as the rows before it and must
  // fail without changing them.
  const Case cases[] = {
      {"read missing", readError(at("nothing")), at("nothing") + ": No such file or directory"},
      {"read a folder", readError(at("full")), at("full") + ": Is a directory"},
      {"write under a file", files().write(at("file/x"), "y"), at("file/x") + ": Not a directory"},
      {"write over a folder", files().write(at("full"), "y"), at("full") + ": Is a directory"},
      {"append to a folder", files().append(at("full"), "y", true),
       at("full") + ": Is a directory"},
      {"remove missing", files().remove(at("nothing")),
       at("nothing") + ": No such file or directory"},
      {"remove a full folder", files().remove(at("full")), at("full") + ": Directory not empty"},
      {"folders through a file", files().makeDirectories(at("file/sub")),
       at("file/sub") + ": Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error(), c.error);
  }
  EXPECT_EQ(readText(at("file")), "x") << "failures change nothing";
  EXPECT_EQ(readText(at("full/inside")), "x");
}

TEST_F(SimFilesTest, PathsResolveByName) {
  sim().put(at("src/app/main.cpp"), "int main() {}");
  // The "." is dropped, "app/.." cancels out and the double slash counts as one, which leaves
  // src/app/main.cpp.
  EXPECT_EQ(files().realPath(at("src/./app/../app//main.cpp")), at("src/app/main.cpp"));
  EXPECT_EQ(files().realPath(at("src/app/")), at("src/app"));
  // Going up from the root stays at the root. A path whose last part does not exist has no real
  // path at all.
  EXPECT_EQ(files().realPath("/../.."), "/");
  EXPECT_EQ(files().realPath(at("src/none")), std::nullopt);
  EXPECT_FALSE(files().exists(""));
  // A relative path starts at the root folder.
  EXPECT_EQ(readText(home().substr(1) + "/src/app/main.cpp"), "int main() {}");
  // The file goes first because a folder with entries cannot be removed. Its path is left
  // unresolved to show that remove resolves paths as well.
  ASSERT_TRUE(files().remove(at("src/app/../app/main.cpp")));
  ASSERT_TRUE(files().remove(at("src/app")));
  EXPECT_THAT(files().list(at("src")), IsEmpty());
}

TEST_F(SimFilesTest, ModificationTimesFollowTheSimulatedWallClock) {
  std::string dir = at("Logs"), log = dir + "/a.log";
  // A missing file reads as -1, which no expected time equals.
  auto mtime = [&](const std::string& path) { return files().modifiedWall(path).value_or(-1); };
  ASSERT_TRUE(files().makeDirectories(dir));
  // Virtual time moves only when the test advances it, so the clock read after a call still shows
  // the moment of that call. This is why the times can be compared exactly.
  double made = world().clock().wall();
  EXPECT_DOUBLE_EQ(mtime(dir), made);
  advance(5);
  ASSERT_TRUE(files().append(log, "1\n", true));
  double created = world().clock().wall();
  EXPECT_DOUBLE_EQ(created, made + 5);
  EXPECT_DOUBLE_EQ(mtime(log), created);
  EXPECT_DOUBLE_EQ(mtime(dir), created) << "a new entry changes its folder";
  advance(2);
  ASSERT_TRUE(files().append(log, "2\n", false));
  EXPECT_DOUBLE_EQ(mtime(log), created + 2);
  EXPECT_DOUBLE_EQ(mtime(dir), created) << "a changed file leaves its folder alone";
  // A system sleep moves the wall clock, not media time.
  world().systemSleep(3600);
  ASSERT_TRUE(files().write(log, "3\n"));
  EXPECT_DOUBLE_EQ(mtime(log), created + 2 + 3600);
  advance(1);
  sim().touch(log);
  EXPECT_DOUBLE_EQ(mtime(log), created + 2 + 3600 + 1);
  ASSERT_TRUE(files().remove(log));
  // The clock has not moved since the touch, so the removal stamps the folder with the same time
  // the file had: 2 + 3600 + 1 seconds after the creation.
  EXPECT_DOUBLE_EQ(mtime(dir), created + 2 + 3600 + 1);
  EXPECT_EQ(files().modifiedWall(log), std::nullopt);
}

TEST_F(SimFilesTest, WatchesSeeTheirKindOfChangeOnTheMainThread) {
  std::string dir = at("Watched");
  ASSERT_TRUE(files().makeDirectories(dir));
  int writes = 0, renames = 0, deletes = 0, any = 0;
  auto w1 = watch(dir, bits({WatchEvent::Write}), writes);
  auto w2 = watch(dir, bits({WatchEvent::Rename}), renames);
  auto w3 = watch(dir, bits({WatchEvent::Delete}), deletes);
  // Four watches with different masks share one folder, so each change below shows both which
  // kinds it reports and how often a mixed mask is called.
  auto w4 = watch(dir, bits({WatchEvent::Write, WatchEvent::Rename, WatchEvent::Delete}), any);
  ASSERT_TRUE(w1 && w2 && w3 && w4);

  ASSERT_TRUE(files().write(dir + "/a", "x"));
  EXPECT_EQ(any, 0) << "delivered later, on the main loop";
  advance(0);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(renames, 1) << "the replacing file is renamed into place";
  EXPECT_EQ(deletes, 0);
  // The write matches two bits of this mask, Write and Rename, and still gives a single call.
  EXPECT_EQ(any, 1) << "one delivery per change";

  ASSERT_TRUE(files().append(dir + "/a", "y", false));
  ASSERT_TRUE(files().remove(dir + "/a"));
  sim().touch(dir + "/b", WatchEvent::Write);  // another process
  ASSERT_FALSE(files().remove(dir + "/a"));    // nothing changed
  // An entry of a subfolder is not an entry of the folder.
  ASSERT_TRUE(files().makeDirectories(dir + "/sub"));
  // Nothing has been delivered since the first write, so this is still 1 although several changes
  // are already waiting. The sum below thus counts exactly the changes made after that first
  // delivery.
  int before = writes;
  sim().put(dir + "/sub/deep", "x");
  advance(0);
  EXPECT_EQ(writes, before + 3) << "append, touch, the new subfolder; not its entry";
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(renames, 1);

  // Changes from another thread come to the main thread too.
  plat::dispatch().global(plat::Qos::Utility).async([this, dir] {
    (void)files().write(dir + "/from-worker", "x");
  });
  // Gives the worker's job time to run and its change time to reach the main loop.
  advance(0.1);
  EXPECT_EQ(renames, 2);

  // A dropped token stops its deliveries.
  w1.reset();
  ASSERT_TRUE(files().write(dir + "/c", "x"));
  advance(0);
  // The fourth write is the one from the worker. The file "c" came after the reset and is missing
  // here, while the rename watch, whose token is still held, counts it.
  EXPECT_EQ(writes, before + 4);
  EXPECT_EQ(renames, 3);
}

TEST_F(SimFilesTest, AWatchEndsWithItsFolder) {
  std::string dir = at("Gone");
  ASSERT_TRUE(files().makeDirectories(dir));
  int deletes = 0, writes = 0, parentDeletes = 0;
  auto own = watch(dir, bits({WatchEvent::Delete, WatchEvent::Write}), deletes);
  auto parent = watch(home(), bits({WatchEvent::Delete}), parentDeletes);
  // One removal is a Delete for two watches: the folder's own and its parent's.
  ASSERT_TRUE(files().remove(dir));
  advance(0);
  EXPECT_EQ(deletes, 1) << "the folder itself went";
  EXPECT_EQ(parentDeletes, 1);
  // A folder made again at the same path is another folder.
  ASSERT_TRUE(files().makeDirectories(dir));
  ASSERT_TRUE(files().write(dir + "/x", "x"));
  advance(0);
  // The first token is still held, but it belongs to the removed folder, so neither the new folder
  // nor the file in it reaches the callback.
  EXPECT_EQ(deletes, 1);
  EXPECT_FALSE(watch(at("missing"), bits({WatchEvent::Write}), writes));
  sim().put(at("plain"), "x");
  EXPECT_FALSE(watch(at("plain"), bits({WatchEvent::Write}), writes)) << "a file is no folder";
}

TEST_F(SimFilesTest, TheJournalRecordsTheProgramsChangesAndTheScripts) {
  std::string log = at("Logs/v.log");
  ASSERT_TRUE(files().append(log, "12345", true, 0600));
  ASSERT_TRUE(files().write(log, "abc"));
  ASSERT_FALSE(files().write(at("none/x"), "abc"));
  // Mode 0400 makes the next append fail, but not the removal after it, which needs only the
  // folder's permission.
  sim().setMode(log, 0400);
  ASSERT_FALSE(files().append(log, "z", false));
  ASSERT_TRUE(files().remove(log));
  sim().put(at("other"), "xy");
  // Failed changes are recorded too, with their reason, and the script's chmod and put stand in
  // the same sequence as the program's own changes.
  EXPECT_TRUE(test::inOrder(
      world().journal(),
      {{"files", "append", log + " 5 bytes create"},
       {"files", "write", log + " 3 bytes"},
       {"files", "write", at("none/x") + " 3 bytes failed: " + at("none/x") + ": No such file"},
       {"files", "chmod", log + " 0400"},
       {"files", "append", log + " 1 bytes failed: " + log + ": Permission denied"},
       {"files", "remove", log},
       {"files", "put", at("other") + " 2 bytes"}}));
  // Reads change nothing and are not recorded.
  size_t before = world().journal().all().size();
  (void)files().read(at("other"));
  (void)files().exists(at("other"));
  (void)files().list(home());
  EXPECT_EQ(world().journal().all().size(), before);
}

}  // namespace
}  // namespace vemble
