// The Workspaces page on the simulated desktop: rows drawn from the model, renaming in a row,
// reordering by dragging, new and deleted workspaces, the options of a row, and the footer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pies/Pies.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimSound.h"
#include "settings/SettingsFixture.h"
#include "tracking/WindowTracker.h"
#include "workspaces/ShortcutsList.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using P = SettingsPane;

// Drives the settings page through the simulated form window and checks two things together: what
// the page shows and what the shared workspace manager holds. Tests set up windows, rules or keys
// first, open the page, then click, edit or drag nodes whose ids join a "ws." prefix and a
// workspace's id. Helpers turn positions in the model's list into those ids and read rows, footer
// and pie back as plain text. A new test begins with Main and W2 in the list. Answers to alerts
// and file panels must be queued before the click that raises them.
class WorkspacesPage : public SettingsTest {
 public:
  WorkspaceManager& wm() { return WorkspaceManager::shared(); }
  // The id is looked up by position at each call, so after a reorder or a deletion the same index
  // can name another workspace. An index past the end throws.
  std::string key(size_t i) { return wm().workspaces().at(i).id.string(); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Workspace& w : wm().workspaces()) out.push_back(w.name);
    return out;
  }
  // The workspaces named in the workspace pie, in its order.
  std::vector<int> pieNumbers() {
    std::vector<int> out;
    // Items without a number are skipped, so the result holds only the pie entries that carry one.
    for (const PieItem& item : Pies::workspacePie().items)
      if (item.number) out.push_back(*item.number);
    return out;
  }
  std::string row(size_t i) { return textsOf("ws.row:" + key(i)); }
  // The footer's two captions; the options' button, drawn rather than written, as the symbol
  // named in brackets.
  std::string footer() {
    // The footer nodes have no id here and are found by position. Counting from the end of the
    // section keeps the offsets right whatever number of nodes comes before them. With fewer than
    // four children the unsigned subtraction wraps to a huge index and at() throws.
    const plat::FormNode& section = win().page().children.at(1).children.at(0);
    const std::vector<plat::FormNode>& c = section.children;
    const plat::FormNode& options = c.at(c.size() - 2);
    return c.at(c.size() - 4).text + "\n\n[" + options.symbol + "] " + options.text;
  }
  // The row node's value carries the insertion line as a number, which the drag table compares
  // with its line field.
  int edge(size_t i) { return static_cast<int>(node("ws.row:" + key(i)).value); }
  // Here n is the total wanted, not the number to add. Main and W2 exist already, so make(5)
  // creates W3, W4 and W5, and an n below 3 creates nothing. The list must still be the initial
  // two for names and positions to match.
  void make(int n) {
    for (int i = 3; i <= n; ++i) wm().createWorkspace("W" + std::to_string(i));
    advance(0.1);
  }
};

TEST_F(WorkspacesPage, RowsShowTheModel) {
  settings().writePinned({"com.example.pinned"});
  auto notes = launchWith(appSpec("com.example.notes"), {windowSpec("A")});
  auto pinned = launchWith(appSpec("com.example.pinned"), {windowSpec("P")});
  WindowTracker::shared().start();
  advance(1);
  const Uuid main = *wm().mainWorkspaceID();
  wm().assignWindow(notes.windows.at(0), main);
  wm().assignWindow(pinned.windows.at(0), main);
  advance(0.1);
  open(P::workspaces);
  // Two windows were assigned to Main but the row counts one: the window of the pinned app is left
  // out.
  EXPECT_EQ(row(0), "1\nMain\nCurrent\n1 window\n");
  EXPECT_EQ(row(1), "2\nW2\n0 windows\n");
  // Main has no handle to drag and its name is no field.
  EXPECT_TRUE(node("ws.handle:" + key(0)).hidden);
  // Uses find, which gives a null pointer for an id that is not on the page, because absence is
  // the expected result.
  EXPECT_EQ(plat::sim::SimFormWindow::find(win().page(), "ws.name:" + key(0)), nullptr);
  EXPECT_EQ(node("ws.handle:" + key(1)).help, "Drag to reorder");
  EXPECT_EQ(node("ws.info:" + key(1)).help, "W2's options");
  // A second workspace brings Delete All.
  EXPECT_THAT(page(), HasSubstr("New Workspace\nDelete All…\n"));
  // With notes gone Main's count falls to 0, although the pinned app's window is still open. The
  // page is not opened again, so the rows must follow the model by themselves.
  desk().quit(notes.pid);
  advance(0.5);
  wm().switchToWorkspace(wm().workspaces().at(1).id, true, std::nullopt);
  advance(1);
  EXPECT_EQ(row(0), "1\nMain\n0 windows\n");
  EXPECT_EQ(row(1), "2\nW2\nCurrent\n0 windows\n");
}

// A row's mini icons are its apps' own pictures, as the workspace pie stacks them.
TEST_F(WorkspacesPage, RowsShowTheirAppsOwnIcons) {
  auto notes = launchWith(appSpec("com.example.notes"), {windowSpec("A")});
  auto mail = launchWith(appSpec("com.example.mail"), {windowSpec("M")});
  WindowTracker::shared().start();
  advance(1);
  wm().assignWindow(notes.windows.at(0), wm().workspaces().at(1).id);
  wm().assignWindow(mail.windows.at(0), wm().workspaces().at(1).id);
  advance(0.1);
  open(P::workspaces);
  // The icons sit in the second child of the row. An icon node without a picture is listed as
  // "none", so a missing picture fails the comparison instead of passing unseen.
  auto icons = [this](size_t i) {
    std::vector<std::string> tags;
    const plat::FormNode& line = node("ws.row:" + key(i));
    for (const plat::FormNode& n : line.children.at(1).children)
      if (n.kind == plat::FormNode::Kind::icon) tags.push_back(n.image ? n.image->tag : "none");
    return tags;
  };
  EXPECT_THAT(icons(1),
              ::testing::UnorderedElementsAre("icon:com.example.notes", "icon:com.example.mail"));
  EXPECT_THAT(icons(0), ::testing::IsEmpty());
  // No letter of the workspace's own name stands in for them.
  EXPECT_EQ(row(1), "2\nW2\n2 windows\n");
}

// The colour picked in a row's options is the workspace's, and the options show it chosen.
TEST_F(WorkspacesPage, AColourPickedInTheOptionsRecoloursTheWorkspace) {
  open(P::workspaces);
  click("ws.info:" + key(1));
  const int64_t before = wm().workspaces().at(1).colorIndex;
  // Adding 3 modulo 8 gives an index from 0 to 7 that differs from the old one, for example 6
  // becomes 1. The two checks on the swatches therefore look at different nodes.
  const int64_t picked = (before + 3) % 8;
  click("ws.color:" + key(1) + ":" + std::to_string(picked));
  EXPECT_EQ(wm().workspaces().at(1).colorIndex, picked);
  EXPECT_TRUE(node("ws.color:" + key(1) + ":" + std::to_string(picked)).on);
  EXPECT_FALSE(node("ws.color:" + key(1) + ":" + std::to_string(before)).on);
}

// The Shortcuts tool runs once for the page, however many rows list what it printed.
TEST_F(WorkspacesPage, TheShortcutsToolRunsOncePerPage) {
  world().processes().setTool(std::string(ShortcutsList::kTool), {.out = "Focus\nMail\n"});
  make(5);
  auto runs = [this] {
    size_t n = 0;
    // Each comparison adds 0 or 1 to the count. The test for an empty argv comes first because
    // front() on an empty vector is undefined.
    for (const auto& r : world().processes().runs())
      n += !r.argv.empty() && r.argv.front() == ShortcutsList::kTool;
    return n;
  };
  open(P::workspaces);
  advance(0.5);
  EXPECT_EQ(runs(), 1u);
  // The second and the last of the five rows stand for the rest: both must list the names from the
  // single run.
  for (size_t i : {1u, 4u}) {
    click("ws.info:" + key(i));
    const plat::FormNode& picker = node("ws.shortcut:" + key(i));
    // Two entries come ahead of the printed names, so Focus and Mail stand at 2 and 3. The
    // assertion stops the test before at() could throw on a shorter list.
    ASSERT_EQ(picker.children.size(), 4u);
    EXPECT_EQ(picker.children.at(2).text, "Focus");
    EXPECT_EQ(picker.children.at(3).text, "Mail");
  }
  // An app starting reloads every row's apps, and runs nothing more.
  launchReady("com.example.notes");
  advance(0.5);
  EXPECT_EQ(runs(), 1u);
}

TEST_F(WorkspacesPage, TheRowsLeaveNoStaleListOfAppsForTheWindowCommands) {
  launchWith(appSpec("com.example.notes"), {windowSpec("A")});
  WindowTracker::shared().start();
  advance(1);
  open(P::workspaces);
  // The commands that find the front window read the managed applications afresh.
  EXPECT_FALSE(Pies::appsCache.has_value());
}

TEST_F(WorkspacesPage, MainAloneHasNoDeleteAll) {
  // Held by value, since the list entry it is read from goes away with the deletion.
  const Uuid second = wm().workspaces().at(1).id;
  wm().deleteWorkspace(second);
  advance(0.1);
  open(P::workspaces);
  EXPECT_THAT(page(), Not(HasSubstr("Delete All…")));
}

TEST_F(WorkspacesPage, NewWorkspaceTakesTheNextFreeNameAndTheFocus) {
  // Takes the plain name beforehand, so the click has to fall back to the numbered one.
  wm().createWorkspace("New Workspace");
  open(P::workspaces);
  click("ws.new");
  EXPECT_THAT(names(), ElementsAre("Main", "W2", "New Workspace", "New Workspace (1)"));
  // The new workspace is last, at index 3, and its name field being on stands for the focus.
  EXPECT_TRUE(node("ws.name:" + key(3)).on);
  EXPECT_EQ(world().log().count("Workspaces", "blank workspace New Workspace (1)"), 1u);
}

TEST_F(WorkspacesPage, ANameTypedInARowRenamesTheWorkspace) {
  wm().createWorkspace("Work");
  wm().createWorkspace("Work 2");
  open(P::workspaces);
  // Spaces at both ends are trimmed before the name is stored.
  EXPECT_TRUE(win().edit("ws.name:" + key(1), "  Mail  "));
  advance(0);
  EXPECT_EQ(wm().workspaces().at(1).name, "Mail");
  EXPECT_EQ(node("ws.name:" + key(1)).text, "Mail");
  // Blank: the field returns to the name.
  EXPECT_TRUE(win().edit("ws.name:" + key(1), "   "));
  advance(0);
  EXPECT_EQ(wm().workspaces().at(1).name, "Mail");
  EXPECT_EQ(node("ws.name:" + key(1)).text, "Mail");
  // Taken by another ignoring case: a number is added.
  EXPECT_TRUE(win().edit("ws.name:" + key(3), "work"));
  advance(0);
  // "work" equals the name Work but for case, and "work 2" equals the name this row still has, so
  // the number reached is 3. The case as typed is kept.
  EXPECT_EQ(wm().workspaces().at(3).name, "work 3");
  // A change of case alone is a rename.
  EXPECT_TRUE(win().edit("ws.name:" + key(1), "MAIL"));
  advance(0);
  // No number is added, because the only name it matches is the row's own.
  EXPECT_EQ(wm().workspaces().at(1).name, "MAIL");
}

// One drag: from and onto are positions before it, after is the whole order once it has ended. The
// name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct DragCase {
  const char* name;
  size_t from, onto;
  int line;  // on the target while hovering: -1 top, 1 bottom, 0 none
  std::vector<std::string> after;
};

class Drags : public WorkspacesPage, public ::testing::WithParamInterface<DragCase> {};

TEST_P(Drags, LandWhereTheLineWasDrawn) {
  const DragCase& c = GetParam();
  make(5);
  open(P::workspaces);
  // Both ids are fixed before the drag, since key() would name other workspaces once the drop has
  // changed the order, and the closing "end" must reach the handle that was dragged.
  const std::string handle = "ws.handle:" + key(c.from), target = "ws.row:" + key(c.onto);
  win().dragStep(handle, "start");
  win().dragStep(target, "enter");
  EXPECT_EQ(edge(c.onto), c.line);
  // The line may show on one row only, so the others must read 0, the dragged row included.
  for (size_t i = 0; i < 5; ++i)
    if (i != c.onto) EXPECT_EQ(edge(i), 0) << i;
  win().dragStep(target, "drop", key(c.from));
  win().dragStep(handle, "end");
  advance(0);
  EXPECT_EQ(names(), c.after);
  EXPECT_EQ(edge(c.onto), 0);
}

// An upward drag lands above its target and a downward one below it: W2 dropped on W4 leaves its
// place, W3 and W4 move up, and W2 follows them. Main keeps the first place, so a drop on it lands
// just after it. W2 is already there, hence no line and no change.
INSTANTIATE_TEST_SUITE_P(
    Table, Drags,
    ::testing::Values(
        DragCase{"FourthOntoSecondGoesAbove", 3, 1, -1, {"Main", "W4", "W2", "W3", "W5"}},
        DragCase{"SecondOntoFourthGoesBelow", 1, 3, 1, {"Main", "W3", "W4", "W2", "W5"}},
        DragCase{"ThirdOntoMainFollowsMain", 2, 0, 1, {"Main", "W3", "W2", "W4", "W5"}},
        DragCase{"SecondOntoMainChangesNothing", 1, 0, 0, {"Main", "W2", "W3", "W4", "W5"}},
        DragCase{"OntoItselfChangesNothing", 2, 2, 0, {"Main", "W2", "W3", "W4", "W5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspacesPage, TextDroppedAfterADragEndedOutsideTheRowsMovesNothing) {
  make(4);
  open(P::workspaces);
  EXPECT_TRUE(win().dragAway("ws.handle:" + key(3), "ws.row:" + key(1)));
  // Later another application drops text on a row: no stale reorder.
  win().dropText("ws.row:" + key(1), "anything");
  // This text is the very id a real drop would carry. It is refused because no drag is under way
  // any more.
  win().dropText("ws.row:" + key(1), key(3));
  advance(0);
  EXPECT_THAT(names(), ElementsAre("Main", "W2", "W3", "W4"));
  // A text drop during a drag that is not the dragged workspace moves nothing either.
  win().dragStep("ws.handle:" + key(3), "start");
  // The opposite case: a drag is under way but the text is not the dragged id. A drop moves a row
  // only when both conditions hold.
  win().dragStep("ws.row:" + key(1), "drop", "something else");
  advance(0);
  EXPECT_THAT(names(), ElementsAre("Main", "W2", "W3", "W4"));
  // A normal drag still reorders.
  EXPECT_TRUE(win().drag("ws.handle:" + key(3), "ws.row:" + key(1)));
  advance(0);
  // The drag before this one never received its "end", and the new drag must work all the same.
  EXPECT_THAT(names(), ElementsAre("Main", "W4", "W2", "W3"));
}

TEST_F(WorkspacesPage, MainCannotBeDragged) {
  open(P::workspaces);
  // Main's handle is hidden, so the simulated drag cannot take hold of it and reports false.
  EXPECT_FALSE(win().drag("ws.handle:" + key(0), "ws.row:" + key(1)));
}

TEST_F(WorkspacesPage, AReorderChangesThePie) {
  make(4);
  open(P::workspaces);
  EXPECT_TRUE(win().drag("ws.handle:" + key(3), "ws.row:" + key(1)));
  advance(0.1);
  EXPECT_THAT(names(), ElementsAre("Main", "W4", "W2", "W3"));
  // The number belongs to the position, not the workspace: W4 now shows 2.
  EXPECT_THAT(row(1), HasSubstr("2\nW4\n"));
  EXPECT_THAT(pieNumbers(), ElementsAre(1, 2, 3, 4));
  // The numbers read 1 to 4 with or without a reorder, so the key is what proves that W4 moved in
  // the pie.
  EXPECT_EQ(Pies::workspacePie().items.at(1).key, wm().workspaces().at(1).id.string());
}

TEST_F(WorkspacesPage, DeleteAsksFirstAndMovesWindowsToMain) {
  auto notes = launchWith(appSpec("com.example.notes"), {windowSpec("A")});
  const Uuid w2 = wm().workspaces().at(1).id;
  wm().moveWindow(notes.windows.at(0), w2, false, true);
  advance(0.5);
  open(P::workspaces);
  click("ws.info:" + key(1));
  // The answer is queued first, because the alert comes up as a result of the click.
  world().alerts().answerNext("Cancel");
  click("ws.delete:" + key(1));
  advance(1);
  // Stops the test here if no alert was shown, since at(0) below would throw.
  ASSERT_EQ(world().alerts().shown().size(), 1u);
  EXPECT_EQ(world().alerts().shown().at(0).message, "Delete “W2”?");
  EXPECT_EQ(world().alerts().shown().at(0).info, "Its windows move to Main. Nothing is closed.");
  EXPECT_EQ(names().size(), 2u);
  click("ws.info:" + key(1));
  world().alerts().answerNext("Delete");
  click("ws.delete:" + key(1));
  advance(1);
  EXPECT_THAT(names(), ElementsAre("Main"));
  EXPECT_THAT(page(), Not(HasSubstr("W2")));
  // The window had been sent to W2. Seeing it on screen when only Main is left shows that it moved
  // and was not closed.
  EXPECT_TRUE(desk().isOnScreen(notes.windows.at(0)));
}

TEST_F(WorkspacesPage, DeleteAllLeavesMainAlone) {
  make(5);
  open(P::workspaces);
  world().alerts().answerNext("Delete All");
  click("ws.deleteAll");
  advance(1);
  EXPECT_EQ(world().alerts().shown().at(0).message, "Delete all workspaces?");
  EXPECT_EQ(world().alerts().shown().at(0).info,
            "Every workspace except Main is deleted. Their windows move to Main; nothing is "
            "closed.");
  EXPECT_THAT(names(), ElementsAre("Main"));
  // Main alone is left, so the button goes as well, without the page being opened again.
  EXPECT_THAT(page(), Not(HasSubstr("Delete All…")));
}

TEST_F(WorkspacesPage, ARuleAddedInARowMovesTheNextWindowOfThatApp) {
  auto notes = launchWith(appSpec("com.example.notes"), {windowSpec("A")});
  WindowTracker::shared().start();
  advance(1);
  open(P::workspaces);
  click("ws.info:" + key(1));
  EXPECT_THAT(textsOf("ws.addApp:" + key(1)), HasSubstr("Add App"));
  click("ws.ruleApp:" + key(1) + ":com.example.notes");
  advance(0.1);
  const Uuid w2 = wm().workspaces().at(1).id;
  // The rule is kept in the settings under the app's id, with the workspace's id as its value.
  EXPECT_EQ(settings().appWorkspace("com.example.notes"), w2);
  EXPECT_THAT(row(1), HasSubstr("Opens notes"));
  // No longer offered anywhere.
  click("ws.info:" + key(0));
  // An app that has a rule is dropped from the choices of the other rows too, here Main's.
  EXPECT_EQ(
      plat::sim::SimFormWindow::find(win().page(), "ws.ruleApp:" + key(0) + ":com.example.notes"),
      nullptr);
  // Its next window opens in W2.
  WindowID next = desk().openWindow(notes.pid, windowSpec("B"));
  // Gives the tracker time to notice the new window and apply the rule before the workspace's
  // window list is read.
  advance(1);
  const Workspace& home = wm().workspaces().at(1);
  EXPECT_NE(std::find(home.windowIDs.begin(), home.windowIDs.end(), next), home.windowIDs.end());
  click("ws.removeApp:" + key(1) + ":com.example.notes");
  advance(0.1);
  EXPECT_EQ(settings().appWorkspace("com.example.notes"), std::nullopt);
}

TEST_F(WorkspacesPage, ChoosingThisProgramBeeps) {
  open(P::workspaces);
  click("ws.info:" + key(1));
  // The panel answers with a desktop entry whose file name without the extension is the app's id.
  // Here it is this program's own, which must give one beep and no rule.
  world().filePanels().answerNext("/usr/share/applications/" + plat::apps().self().bundleID() +
                                  ".desktop");
  click("ws.chooseApp:" + key(1));
  EXPECT_EQ(world().sounds().beeps(), 1);
  EXPECT_TRUE(settings().appWorkspaceRules().empty());
  EXPECT_THAT(world().filePanels().shown(),
              ElementsAre("Choose an app whose new windows always open in W2"));
  // Another application's entry gets its rule, replacing none.
  world().filePanels().answerNext("/usr/share/applications/org.example.Editor.desktop");
  click("ws.chooseApp:" + key(1));
  advance(0);
  // The id comes from the file name: org.example.Editor.desktop gives org.example.Editor.
  EXPECT_EQ(settings().appWorkspace("org.example.Editor"), wm().workspaces().at(1).id);
  // Cancelled: nothing.
  click("ws.chooseApp:" + key(1));
  // No answer was queued for the last panel, which counts as a cancel and leaves the one rule in
  // place.
  EXPECT_EQ(settings().appWorkspaceRules().size(), 1u);
}

TEST_F(WorkspacesPage, TheShortcutPickerKeepsAStoredShortcutTheListLacks) {
  // No tool output is set up in this test, so the name can only come from the workspace itself.
  wm().setShortcut(wm().workspaces().at(1).id, std::string("Focus"));
  open(P::workspaces);
  click("ws.info:" + key(1));
  const plat::FormNode& picker = node("ws.shortcut:" + key(1));
  EXPECT_EQ(picker.detail, "Focus");
  EXPECT_EQ(picker.children.at(0).text, "None");
  // The stored name gets an entry of its own right after "None", so that the picker can still show
  // it as chosen.
  EXPECT_EQ(picker.children.at(1).text, "Focus");
  EXPECT_THAT(row(1), HasSubstr("Runs “Focus”"));
  EXPECT_TRUE(win().choose("ws.shortcut:" + key(1), ""));
  advance(0);
  // The stored name is removed altogether, and the row loses its "Runs" text with it.
  EXPECT_EQ(wm().workspaces().at(1).shortcutName, std::nullopt);
  EXPECT_THAT(row(1), Not(HasSubstr("Runs")));
}

// The settings that change the footer's wording, and the exact text they must give. The footer is
// compared whole, so any change of wording on the page has to be repeated in the table.
struct FooterCase {
  const char* name;
  bool numberKey;
  bool closes;
  bool pieKeys;
  const char* expected;
};

class Footers : public WorkspacesPage, public ::testing::WithParamInterface<FooterCase> {};

TEST_P(Footers, ExplainTheKeysThatAreSet) {
  const FooterCase& c = GetParam();
  // An empty key list leaves the action without a shortcut, and the footer then starts at "Drag ≡"
  // with no sentence about numbers. All the settings are written before the page opens.
  if (!c.numberKey) settings().store(std::vector<int64_t>{}, HotkeyAction::workspaceNumber);
  if (!c.pieKeys) {
    // Works on a copy of the key map, which takes effect only when it is saved. Every command is
    // emptied, so the footer has no key to put in brackets beside the ✕.
    PieKeyMap none = settings().pieKeyMap();
    for (PieCommand command : kAllPieCommands) none.keys[command].clear();
    settings().savePieKeys(none, PieCommand::delete_);
  }
  settings().defaults().set("deleteClosesWindows", c.closes);
  open(P::workspaces);
  EXPECT_EQ(footer(), c.expected);
}

// numberKey is false in all four cases, and the other two flags make the difference. With closes
// false, ⌥ on the ✕ closes the windows; with it true, the plain ✕ closes them and ⌥ keeps them.
// With pieKeys true the matching key is added in brackets, Ctrl+Backspace or Backspace; with it
// false the brackets go.
INSTANTIATE_TEST_SUITE_P(
    Table, Footers,
    ::testing::Values(
        FooterCase{
            "KeepsWindowsWithTheDefaultKey", false, false, true,
            "Drag ≡ to reorder (or drag it in the workspace pie). Deleting a workspace "
            "here moves its windows to Main. In the workspace pie, ⌥ on the ✕ (or "
            "Ctrl+Backspace) closes them first.\n\n[info.circle] holds a workspace's options: its "
            "color, a Shortcut to run on switching in, and apps that always open there."},
        FooterCase{
            "ClosesWindowsWithTheDefaultKey", false, true, true,
            "Drag ≡ to reorder (or drag it in the workspace pie). Deleting a workspace "
            "here moves its windows to Main. In the workspace pie, the ✕ (or Backspace) "
            "closes them first; ⌥ keeps them.\n\n[info.circle] holds a workspace's options: its "
            "color, a Shortcut to run on switching in, and apps that always open there."},
        FooterCase{
            "NoNumberKeyKeepsWindows", false, false, false,
            "Drag ≡ to reorder (or drag it in the workspace pie). Deleting a workspace "
            "here moves its windows to Main. In the workspace pie, ⌥ on the ✕ closes them "
            "first.\n\n[info.circle] holds a workspace's options: its color, a Shortcut to run on "
            "switching in, and apps that always open there."},
        FooterCase{"NoNumberKeyClosesWindows", false, true, false,
                   "Drag ≡ to reorder (or drag it in the workspace pie). Deleting a workspace "
                   "here moves its windows to Main. In the workspace pie, the ✕ closes them "
                   "first; ⌥ keeps them.\n\n[info.circle] holds a workspace's options: its color, "
                   "a Shortcut "
                   "to run on switching in, and apps that always open there."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspacesPage, TheFooterNamesTheNumberKeysRunTogether) {
  open(P::workspaces);
  auto number = settings().shortcut(HotkeyAction::workspaceNumber);
  // Ends the test if the action has no shortcut by default, since the optional is dereferenced
  // next.
  ASSERT_TRUE(number);
  std::string caps;
  for (const std::string& c : number->keycaps(true)) caps += c;
  // The footer writes the caps without spaces, so they are taken out here too. remove() moves the
  // kept characters forward and erase() cuts off the rest. Working byte by byte does no harm to
  // symbols in UTF-8, where a space never occurs inside a longer character.
  caps.erase(std::remove(caps.begin(), caps.end(), ' '), caps.end());
  // Taking the expected caps from the shortcut itself keeps the test valid if the default key
  // changes. Matching on into "Drag ≡" checks that the number sentence comes first, with nothing
  // between the two.
  EXPECT_THAT(footer(), ::testing::StartsWith(caps + " goes to a workspace by its number. Drag ≡"));
}

}  // namespace
}  // namespace vemble::test
