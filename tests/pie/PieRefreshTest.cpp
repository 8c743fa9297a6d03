// The open pie following the desktop: reloads in place, pruned windows, the file log's lines and
// the delete confirmation's keys.
#include <gtest/gtest.h>

#include <sstream>

#include "pie/PieFixture.h"
#include "pie/PieMenu.h"
#include "platform/Apps.h"
#include "platform/sim/SimBasics.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimShell.h"

namespace vemble::test {
namespace {

// Changes the desktop while a pie is open, or reads what a pie leaves behind, and checks that the
// pie keeps up. The tests compare window pointers to tell a refresh in place from a redraw, and
// item keys to see that the hover survives. The rest checks the log file's text, line by line, and
// the keys that answer the delete question.
class PieRefreshTest : public PieTest {
 public:
  // A missing file reads as no lines. A line of 24 characters or fewer has nothing after a stamp
  // and is kept whole.
  std::vector<std::string> fileLines() {
    auto text = world().files().read(world().system().home() + "/Library/Logs/Vemble.log");
    std::vector<std::string> out;
    std::istringstream in(text ? *text : std::string());
    // Without the stamp (23 characters and a blank).
    for (std::string l; std::getline(in, l);) out.push_back(l.size() > 24 ? l.substr(24) : l);
    return out;
  }
};

TEST_F(PieRefreshTest, ThreeAppNoticesInQuickSuccessionReloadInPlace) {
  // Pinned, so that hiding it changes no workspace's icons: only the rename changes a text.
  settings().writePinned({"com.test.editor"});
  Pid app = launchWith(appSpec("com.test.editor"), {windowSpec("Notes")}).pid;
  start();
  keys("⌘+ ⇪ ⌘-");
  ASSERT_TRUE(menu().drawn());
  PieWindow* drawn = menu().window();
  pointAtSlot(slotOf(idOf("W2")));
  // Empties what was recorded while opening, so the count of redraws below covers the changes
  // only.
  clear();
  wm().renameWorkspace(*Uuid::parse(idOf("W2")), "Work");
  desk().hide(app);
  advance(0.01);
  desk().unhide(app);
  advance(0.01);
  desk().hide(app);
  // The three notices come 0.01 s apart; this wait lets the reload they ask for finish.
  advance(0.2);
  EXPECT_EQ(menu().window(), drawn) << "the same window: only its texts changed";
  EXPECT_EQ(pieLogged("pie redraw"), 0u);
  EXPECT_EQ(drawn->caption(), "Work");
  // The rename keeps the workspace's id, so the hover set on W2 still matches under the new name.
  EXPECT_EQ(menu().hoveredKey(), idOf("Work"));
}

TEST_F(PieRefreshTest, AVanishedWindowLeavesTheOpenWindowPie) {
  start();
  Launched a = launchWith(appSpec("com.test.alpha"), {windowSpec("One"), windowSpec("Two")});
  advance(0.5);
  desk().activate(a.pid);
  advance(0.5);
  // The second window leaves Accessibility without a word: a ghost the pie must drop.
  desk().setAXListed(a.windows[1], false);
  desk().closeWindow(a.windows[1]);
  keys("⌃+ ⌥+ W↓");
  ASSERT_TRUE(menu().drawn());
  // Time for the open pie to drop the ghost; the window still listed must stay.
  advance(0.5);
  EXPECT_FALSE(menu().window()->slotOf("w" + std::to_string(a.windows[1])));
  EXPECT_TRUE(menu().window()->slotOf("w" + std::to_string(a.windows[0])));
  keys("W↑ ⌥- ⌃-");
}

TEST_F(PieRefreshTest, TheFileLogTellsOpenDrawPickAndCancel) {
  // The setting and the folder are in place before start(), so that the very first pie is logged.
  world().defaults().seed("fileLog", true);
  ASSERT_TRUE(world().files().makeDirectories(world().system().home() + "/Library/Logs"));
  start();
  keys("⌘+ ⇪");
  pointAtSlot(slotOf(idOf("W3")));
  keys("wait:0.4 ⌘-");
  // The log counts y from the top of the screen and gives whole points, whereas the desktop counts
  // from the bottom; hence height() - y and the truncation.
  auto where = [&](ScreenPoint p) {
    return std::to_string(static_cast<long long>(p.x)) + "," +
           std::to_string(static_cast<long long>(height() - p.y));
  };
  // Taken before the second pie opens, because it opens where the pointer was left by the pick of
  // W3.
  const std::string at = where(middle()), again = where(plat::screens().mouseLocation());
  keys("⌘+ ⇪ ⌘- Esc");
  advance(0.5);
  std::vector<std::string> lines = fileLines();
  std::vector<std::string> pie;
  for (const std::string& l : lines)
    if (l.rfind("pie ", 0) == 0) pie.push_back(l);
  EXPECT_EQ(
      pie,
      (std::vector<std::string>{
          "pie open workspace at " + at + " (built in 0 ms): Main, W2, W3, New blank workspace",
          "pie drawn 0 ms after the key", "pie pick \"W3\" action=plain",
          "pie open workspace at " + again + " (built in 0 ms): Main, W2, W3, New blank workspace",
          "pie drawn 0 ms after the key", "pie closed, no pick"}));
}

TEST_F(PieRefreshTest, TheDeleteQuestionAnswersToReturnEnterAndEscape) {
  struct Row {
    int64_t key;
    bool deletes;
  };
  start();
  Launched app = launchWith(appSpec("com.test.editor"), {windowSpec("Notes")});
  advance(0.5);
  // Escape (53) comes first because it leaves W2 in place for Return (36) to delete.
  for (Row r : {Row{53, false}, Row{36, true}}) {
    SCOPED_TRACE(r.key);
    wm().assignWindow(app.windows[0], *Uuid::parse(idOf("W2")));
    keys("⌘+ ⇪ ⌘- Tab");
    ASSERT_EQ(menu().hoveredKey(), idOf("W2"));
    world().alerts().answerNextByKey(r.key);
    keys("Del");
    advance(1);
    EXPECT_EQ(names(), r.deletes ? "Main W3" : "Main W2 W3");
  }
  wm().createWorkspace("W4");
  Launched other = launchWith(appSpec("com.test.viewer"), {windowSpec("Photo")});
  advance(0.5);
  wm().assignWindow(other.windows[0], *Uuid::parse(idOf("W4")));
  // The ring is now Main, W3, W4, so the second Tab reaches W4. Key 76 is Enter on the keypad.
  keys("⌘+ ⇪ ⌘- Tab Tab");
  ASSERT_EQ(menu().hoveredKey(), idOf("W4"));
  world().alerts().answerNextByKey(76);
  keys("Del");
  advance(1);
  EXPECT_EQ(names(), "Main W3");
  ASSERT_FALSE(world().alerts().shown().empty());
  // Pairs of key code and button index: Return and Enter press button 0, which deletes, and Escape
  // presses button 1.
  EXPECT_EQ(world().alerts().shown().back().keyButtons,
            (std::vector<std::pair<int64_t, int>>{{36, 0}, {76, 0}, {53, 1}}));
}

}  // namespace
}  // namespace vemble::test
