// System permission prompts: only a prompt process from "/System/" signed by the platform is
// genuine; a showing one is brought in front with the icon of the application its text names; a
// window that only looks like a prompt is left alone.

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "platform/sim/SimFiles.h"
#include "tracking/TrackerFixture.h"

namespace vemble {
namespace {

using plat::sim::AXItemSpec;
using plat::sim::WindowSpec;
using test::TrackerTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// With platformSigned set this path passes the check, and without it the same path is refused, so
// a test can vary the signature alone.
constexpr const char* kAgent =
    "/System/Library/Frameworks/Security.framework/Versions/A/MachServices/SecurityAgent.bundle/"
    "Contents/MacOS/SecurityAgent";
// Matched as a whole format by lines(), so it has to change together with the tracker's message:
// with a stale format, the tests that expect no line would go on passing.
constexpr std::string_view kBrought =
    "system prompt from %{public}@: bringing it in front (front was %{public}@)";
constexpr std::string_view kNotPrompt = "not a system prompt: %{public}@ at %{public}@";

// The tests launch an agent from promptSpec, start the tracker, open a promptWindow and advance
// the simulated clock. They then read the outcome from the log lines, promptsShowing() and the
// icon's tag.
class PromptTest : public TrackerTest {
 protected:
  // Name and bundle ID are the same for genuine and forged agents; only the path and the signature
  // differ, so a differing verdict can come from nothing else.
  plat::sim::AppSpec promptSpec(const std::string& executable, bool signedByPlatform) {
    plat::sim::AppSpec spec = appSpec("com.apple.SecurityAgent");
    spec.name = "SecurityAgent";
    spec.policy = plat::Policy::Accessory;
    spec.executablePath = executable;
    spec.platformSigned = signedByPlatform;
    return spec;
  }
  static AXItemSpec text(const std::string& value) {
    AXItemSpec t;
    t.value = value;
    return t;
  }
  // The defaults give a window that counts as showing: 420 by 200 and opaque. The title stays
  // empty, so an application's name can reach the tracker only through the content.
  static WindowSpec promptWindow(std::vector<AXItemSpec> content, Rect frame = {500, 300, 420, 200},
                                 double alpha = 1) {
    WindowSpec w;
    w.title = "";
    w.frame = frame;
    w.level = plat::sim::level::kModalPanel;
    w.alpha = alpha;
    w.content = std::move(content);
    return w;
  }
  // Looks the process up through app(), which needs it to be running still. The tag is copied into
  // an optional string, so a missing icon compares equal to std::nullopt.
  std::optional<std::string> iconTag(Pid prompt) {
    auto icon = tracker().promptIcon(app(prompt));
    return icon ? std::optional<std::string>(icon->tag) : std::nullopt;
  }
  size_t broughtCount() { return lines(kBrought).size(); }
};

TEST_F(PromptTest, AGenuinePromptComesInFrontWithTheRequestingAppsIcon) {
  Pid preview = launchReady("com.apple.Preview");
  open(preview, "Photo");
  // Launched before the tracker starts, so it is the start itself that has to find the agent and
  // watch it.
  Pid agent = launchReady(promptSpec(kAgent, true));
  startTracker();
  ASSERT_EQ(tracker().promptObservers().count(agent), 1u);
  EXPECT_EQ(lines("watching system prompts of %{public}@ (pid %{public}d)").size(), 1u);
  advance(1);  // past the look for a prompt already showing
  EXPECT_EQ(broughtCount(), 0u);

  desk().openWindow(agent, promptWindow({text("“Preview” wants to use your keychain.")}));
  advance(0.1);
  auto brought = lines(kBrought);
  ASSERT_EQ(brought.size(), 1u);
  // Neither launching Preview nor opening its window brought it forward, so the front named here
  // is the Finder, while the icon below comes from the quoted name.
  EXPECT_EQ(brought[0].text,
            "system prompt from com.apple.SecurityAgent: bringing it in front (front was "
            "com.apple.finder)");
  EXPECT_EQ(iconTag(agent), "icon:com.apple.Preview");
  EXPECT_EQ(tracker().promptsShowing().size(), 1u);
  // A prompt is never a window of a workspace.
  for (WindowID wid : desk().windowsOf(agent)) EXPECT_EQ(workspaceOf(wid), std::nullopt);
}

TEST_F(PromptTest, OnlyTheSignatureCheckMakesAPrompt) {
  struct Case {
    const char* name;
    std::string executable;
    bool platformSigned;
    bool genuine;
  };
  // The last path begins with /System/ but leads to /tmp/SecurityAgent once its ".." is followed;
  // a plain comparison of the prefix would accept it.
  const std::vector<Case> cases = {
      {"from /System, signed", kAgent, true, true},
      {"outside /System", "/Applications/SecurityAgent.app/Contents/MacOS/SecurityAgent", true,
       false},
      {"from /System, not signed", kAgent, false, false},
      {"a path that leaves /System", "/System/../tmp/SecurityAgent", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two cases share kAgent with opposite signatures, so the signature is set anew in each round.
    // It comes before the launch because the first verdict on a process is kept.
    desk().setSignature(c.executable, c.platformSigned);
    world().log().clear();
    Pid agent = launchReady(promptSpec(c.executable, c.platformSigned));
    auto info = app(agent);
    EXPECT_EQ(WindowTracker::isSystemPrompt(info), c.genuine);
    EXPECT_EQ(WindowTracker::isSystemPrompt(info), c.genuine);  // the cached verdict
    // Read after both calls: a second line here would mean that the second call had judged the
    // process again.
    auto refused = lines(kNotPrompt);
    if (c.genuine) {
      EXPECT_THAT(refused, IsEmpty());
    } else {
      ASSERT_EQ(refused.size(), 1u) << "logged once per process and executable";
      EXPECT_EQ(refused[0].level, plat::Level::Error);
    }
    // Ends this process and runs what is due before the next case launches another under the same
    // bundle ID.
    desk().quit(agent);
    advance(0);
  }
  // A name alone never makes a prompt.
  plat::AppInfo named = app(launchReady("com.example.editor"));
  named.bundleID = "com.apple.SecurityAgent";
  // Without a path there is nothing to check, so the verdict is a refusal, and the log shows "?"
  // in place of the path.
  named.executablePath.reset();
  EXPECT_FALSE(WindowTracker::isSystemPrompt(named));
  // The last case of the loop left its own refusal in the log, hence back() and not a count.
  EXPECT_EQ(lines(kNotPrompt).back().text, "not a system prompt: com.apple.SecurityAgent at ?");
}

TEST_F(PromptTest, AForgedPromptIsTreatedAsAnOrdinaryApplication) {
  Pid forged = launchReady(promptSpec("/Users/me/SecurityAgent", true));
  // A regular application with a window at the normal level is one the tracker observes, which the
  // last expectation relies on; promptSpec and promptWindow would give an accessory and a modal
  // panel.
  desk().setPolicy(forged, plat::Policy::Regular);
  WindowSpec spec = promptWindow({text("“Preview” wants access.")});
  spec.level = plat::sim::level::kNormal;
  WindowID looks = desk().openWindow(forged, spec);
  startTracker();
  // Longer than the half second in which a prompt is looked for, so the zero counts below are
  // final.
  advance(0.6);
  EXPECT_TRUE(tracker().promptObservers().empty());
  EXPECT_EQ(broughtCount(), 0u);
  EXPECT_TRUE(tracker().promptsShowing().empty());
  EXPECT_EQ(tracker().pid(looks), forged) << "observed like any other application";
}

TEST_F(PromptTest, AVerdictIsComputedOncePerProcessAndARelaunchIsJudgedAgain) {
  desk().setSignature(kAgent, false);
  plat::sim::AppSpec spec = promptSpec(kAgent, false);
  Pid first = launchReady(spec);
  startTracker();
  // A second pass over the same running process: the count of 1 below shows that it reused the
  // verdict of the first.
  tracker().runningAppsChanged();
  EXPECT_EQ(lines(kNotPrompt).size(), 1u);
  desk().quit(first);
  advance(0.1);
  // Path and signature are unchanged and only the process is new, so the second refusal shows that
  // a verdict belongs to the process and not to the executable.
  launchReady(spec);
  advance(0.1);
  EXPECT_EQ(lines(kNotPrompt).size(), 2u);
}

TEST_F(PromptTest, OnlyAWindowOfRealSizeShows) {
  struct Case {
    const char* name;
    Rect frame;
    double alpha;
    bool showing;
  };
  // The limits are inclusive: 100 by 60 shows, and one point less either way does not. The last
  // window is large enough, so only its alpha of 0 keeps it out.
  const std::vector<Case> cases = {
      {"100 by 60", {500, 300, 100, 60}, 1, true},
      {"99 wide", {500, 300, 99, 60}, 1, false},
      {"59 high", {500, 300, 100, 59}, 1, false},
      {"transparent", {500, 300, 400, 200}, 0, false},
  };
  Pid agent = launchReady(promptSpec(kAgent, true));
  startTracker();
  advance(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowID w = desk().openWindow(agent, promptWindow({}, c.frame, c.alpha));
    advance(0.6);  // every look of the prompt handling
    EXPECT_EQ(tracker().promptsShowing().size(), c.showing ? 1u : 0u);
    EXPECT_EQ(broughtCount(), c.showing ? 1u : 0u);
    // All cases share one agent and one log, so the window and its lines must be gone before the
    // next case counts its own.
    desk().closeWindow(w);
    advance(0);
    world().log().clear();
  }
}

TEST_F(PromptTest, APromptThatShowsLateIsStillBroughtInFront) {
  Pid agent = launchReady(promptSpec(kAgent, true));
  startTracker();
  advance(1);
  WindowID w = desk().openWindow(agent, promptWindow({}));
  desk().minimise(w);  // announced, not on screen yet
  // At 0.3 s the window appears within the half second of looks. The clock then runs on to 0.6 s,
  // so a count of 1 also shows that it is not brought forward twice.
  world().after(0.3, [&] { desk().unminimise(w); });
  advance(0.6);
  EXPECT_EQ(broughtCount(), 1u);

  // One that needs more than half a second is left alone until its next window.
  world().log().clear();
  // The clock stands still over the next three calls: when it moves again, the first prompt is
  // closed and this one is already off screen.
  WindowID slow = desk().openWindow(agent, promptWindow({}));
  desk().closeWindow(w);
  desk().minimise(slow);
  // 0.7 s falls after the last look, and the advance to 1 s makes sure the window has really
  // appeared when the count is read.
  world().after(0.7, [&] { desk().unminimise(slow); });
  advance(1);
  EXPECT_EQ(broughtCount(), 0u);
}

TEST_F(PromptTest, TheRequestingApplicationIsFoundByItsQuotedName) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::optional<std::string> icon;
  };
  const std::string longName(61, 'x');
  const std::vector<Case> cases = {
      {"curly quotes and .app",
       {"“Preview.app” wants to control this computer."},
       "icon:com.apple.Preview"},
      {"plain quotes", {"\"Preview\" would like to record this screen."}, "icon:com.apple.Preview"},
      {"the second text", {"Privacy", "Allow “Preview”?"}, "icon:com.apple.Preview"},
      {"more than 60 characters", {"“" + longName + "” wants access."}, std::nullopt},
      {"a background application of that name is passed over",
       {"“Helper” wants access."},
       "file:/Applications/Helper.app"},
      {"a name that is a path is not looked up in the folders",
       {"“../../Users/me/Evil” wants access."},
       std::nullopt},
      {"nothing quoted", {"An application wants access."}, std::nullopt},
  };
  Pid preview = launchReady("com.apple.Preview");
  // Runs under the quoted name, but as an accessory. The match among running applications skips it
  // and the folder supplies the icon, so the expected tag starts with "file:" and not "icon:".
  plat::sim::AppSpec helper = appSpec("com.example.helper");
  helper.name = "Helper";
  helper.policy = plat::Policy::Accessory;
  launchReady(helper);
  world().files().makeDirectories("/Applications/Helper.app");
  desk().setFileIcon("/Applications/Helper.app", "file:/Applications/Helper.app");
  // The bundle exists and the joined path has an icon, so looking the name up in /Applications
  // would return "file:evil" and fail the case, not come back empty for want of a file.
  world().files().makeDirectories("/Users/me/Evil.app");
  desk().setFileIcon("/Applications/../../Users/me/Evil.app", "file:evil");
  (void)preview;
  Pid agent = launchReady(promptSpec(kAgent, true));
  startTracker();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AXItemSpec> content;
    for (const std::string& t : c.texts) {
      // Texts sit in a group, as in real prompts.
      AXItemSpec group;
      group.role = "AXGroup";
      group.children.push_back(text(t));
      content.push_back(group);
    }
    WindowID w = desk().openWindow(agent, promptWindow(content));
    advance(0.1);
    EXPECT_EQ(iconTag(agent), c.icon);
    // promptIcon() is asked about the process, not a window, so a prompt left open could answer
    // for the next case.
    desk().closeWindow(w);
    advance(0);
  }
}

TEST_F(PromptTest, TheTextWalkStopsAtDepthThreeAndEightTexts) {
  Pid preview = launchReady("com.apple.Preview");
  (void)preview;
  Pid agent = launchReady(promptSpec(kAgent, true));
  startTracker();
  // The name four levels below the window is not read.
  AXItemSpec deep = text("“Preview” wants access.");
  // Each turn wraps the item so far in one more group. After three turns the path is window,
  // group, group, group, text: the text is at level 4, one past the limit.
  for (int i = 0; i < 3; ++i) {
    AXItemSpec group;
    group.role = "AXGroup";
    group.children.push_back(deep);
    deep = group;
  }
  WindowID w = desk().openWindow(agent, promptWindow({deep}));
  advance(0.1);
  EXPECT_EQ(iconTag(agent), std::nullopt);
  desk().closeWindow(w);
  // Eight texts are read; the ninth is not.
  std::vector<AXItemSpec> many(8, text("nothing to see"));
  many.push_back(text("“Preview” wants access."));
  w = desk().openWindow(agent, promptWindow(many));
  advance(0.1);
  EXPECT_EQ(iconTag(agent), std::nullopt);
  desk().closeWindow(w);
  // Dropping one filler leaves seven, so the same text moves from ninth to eighth place and is
  // read. Its position alone had hidden it.
  many.erase(many.begin());
  desk().openWindow(agent, promptWindow(many));
  advance(0.1);
  EXPECT_EQ(iconTag(agent), "icon:com.apple.Preview");
}

}  // namespace
}  // namespace vemble
