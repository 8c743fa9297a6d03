// The Caps Lock check on the simulated desktop: what the other tools on it make of Caps Lock, and
// the wait for Input Monitoring.

#include <gtest/gtest.h>

#include "input/CapsLockCheck.h"
#include "input/HotkeyFixture.h"
#include "platform/sim/SimProcesses.h"

namespace vemble::test {
namespace {

using Report = CapsLockCheck::Report;
using Finding = CapsLockCheck::Finding;

constexpr uint64_t kCaps = 0x700000039, kF18 = 0x70000006D, kF20 = 0x70000006F,
                   kEscape = 0x700000029;
const std::string kHyperRule = HotkeyTest::karabinerRule(
    "left_command", R"("left_control", "left_option", "left_shift")", true);

class CapsLockCheckTest : public HotkeyTest {
 public:
  // Runs one check to its end; the time it took is in `took`.
  Report check() {
    std::optional<Report> got;
    const double t0 = now();
    CapsLockCheck::detect([&got](const Report& r) { got = r; });
    world().runUntil([&got] { return got.has_value(); }, 10);
    took = since(t0);
    EXPECT_TRUE(got.has_value());
    return got.value_or(Report{});
  }
  double took = 0;
};

TEST_F(CapsLockCheckTest, NothingInTheWayFindsNothing) {
  EXPECT_EQ(CapsLockCheck::current(), Report{});
  EXPECT_EQ(check(), Report{});  // no key-mapping tool on this desktop either
  desk().listenAccess().setGranted(true);
  Report r = check();
  EXPECT_TRUE(r.listenGranted);
  EXPECT_EQ(CapsLockCheck::current(), r);
}

// A keyboard description with these options, as an X server's root window holds it.
std::string usKeyboardWith(const std::string& options) {
  std::string names;
  for (const char* field : {"evdev", "pc105", "us", ""}) names += std::string(field) + '\0';
  return names + options + '\0';
}

// On Linux Caps Lock is remapped by the X keyboard's options in effect (found as the keyboard
// settings are) and by keyd (found as the key-mapping tool is, and only while it runs); the
// macOS tools find nothing there.
TEST_F(CapsLockCheckTest, TheXKeyboardsOptionsAndKeyd) {
  const std::string plain = usKeyboardWith("");
  world().keyLayout().setRulesNames(usKeyboardWith("grp:alt_shift_toggle,caps:escape"));
  Report r = check();
  EXPECT_EQ(r.finding, Finding::modifierKeys);
  EXPECT_FALSE(r.keydOn);
  EXPECT_TRUE(r.aliases.empty());
  EXPECT_FALSE(r.raycastF20 || r.karabinerOn || r.escapeAlone) << "no macOS tool is found";

  world().keyLayout().setRulesNames(plain);
  world().files().put("/etc/keyd/default.conf",
                      "[ids]\n*\n\n[main]\ncapslock = overload(control, esc)\n");
  EXPECT_EQ(check(), Report{}) << "keyd's files count only while keyd runs";
  world().processTable().spawn("keyd");
  r = check();
  EXPECT_EQ(r.finding, Finding::hidutil);
  EXPECT_TRUE(r.keydOn);
  desk().listenAccess().setGranted(true);
  r = check();
  // Reading the keyboards would not help: keyd holds them.
  EXPECT_EQ(CapsLockCore::blocked(r), (CapsLockCore::Blocked{Finding::hidutil, false}));

  // Both: the keyboard settings come first.
  world().keyLayout().setRulesNames(usKeyboardWith("ctrl:nocaps"));
  EXPECT_EQ(check().finding, Finding::modifierKeys);

  // A mapping of another key, a file that is not keyd's, a mapping to F20: nothing.
  world().keyLayout().setRulesNames(plain);
  world().files().put("/etc/keyd/default.conf", "[main]\nesc = capslock\ncapslock = f20\n");
  world().files().put("/etc/keyd/old.conf.bak", "[main]\ncapslock = esc\n");
  r = check();
  EXPECT_EQ(r.finding, std::nullopt);
  EXPECT_TRUE(r.keydOn);
}

TEST_F(CapsLockCheckTest, TheKeyMappingToolsMappings) {
  hidutilMaps({{kCaps, kF18}, {kCaps, kF20}});
  Report r = check();
  EXPECT_EQ(r.aliases, (std::set<int64_t>{79}));
  EXPECT_TRUE(r.raycastF20);
  EXPECT_EQ(r.finding, Finding::hidutil);  // F18 is another key
  ASSERT_FALSE(world().processes().runs().empty());
  EXPECT_EQ(world().processes().runs().back().argv,
            (std::vector<std::string>{"/usr/bin/hidutil", "property", "--get", "UserKeyMapping"}));

  hidutilMaps({{kCaps, kF20}});
  r = check();
  EXPECT_TRUE(r.raycastF20);
  EXPECT_EQ(r.finding, std::nullopt);
  EXPECT_TRUE(r.aliases.empty());

  hidutilMaps({{kCaps, kCaps}});
  EXPECT_EQ(check(), Report{});
}

TEST_F(CapsLockCheckTest, AToolThatDoesNotAnswerIsEndedAfterTwoSeconds) {
  plat::sim::SimProcesses::Tool hung;
  hung.hang = true;
  world().processes().setTool("/usr/bin/hidutil", hung);
  EXPECT_EQ(check(), Report{});
  EXPECT_DOUBLE_EQ(took, 2.0);

  plat::sim::SimProcesses::Tool garbled;
  garbled.out =
      "{HIDKeyboardModifierMappingSrc = 30064771129; HIDKeyboardModifierMappingDst = "
      "30064771181; \xff}";
  world().processes().setTool("/usr/bin/hidutil", garbled);
  EXPECT_EQ(check(), Report{});  // no valid UTF-8: no output at all

  plat::sim::SimProcesses::Tool failing;
  failing.launchError = "Permission denied";
  world().processes().setTool("/usr/bin/hidutil", failing);
  EXPECT_EQ(check(), Report{});
}

TEST_F(CapsLockCheckTest, KarabinerElementsConfigurationCountsOnlyWhileItRuns) {
  world().files().put("/Users/tester/.config/karabiner/karabiner.json", kHyperRule);
  Report off = check();
  EXPECT_EQ(off, Report{});  // the file is not read

  const Pid k = karabiner(kHyperRule);
  Report on = check();
  EXPECT_EQ(on.finding, Finding::karabiner);
  EXPECT_EQ(on.karabinerHyper, kShiftKey | kCtrlKey | kOptKey | kCmdKey);
  EXPECT_TRUE(on.escapeAlone);
  EXPECT_TRUE(on.karabinerOn);

  // A single modifier: still a finding, no hyper key.
  karabiner(HotkeyTest::karabinerRule("left_command", "", false));
  Report single = check();
  EXPECT_EQ(single.finding, Finding::karabiner);
  EXPECT_EQ(single.karabinerHyper, 0u);
  EXPECT_FALSE(single.escapeAlone);

  // Running without a configuration, or with one that is no JSON.
  world().files().put("/Users/tester/.config/karabiner/karabiner.json", "{\"profiles\": [");
  Report broken = check();
  EXPECT_EQ(broken.finding, std::nullopt);
  EXPECT_TRUE(broken.karabinerOn);
  world().processTable().end(k);
}

TEST_F(CapsLockCheckTest, HyperkeyAndSuperkeyComeFirst) {
  karabiner(kHyperRule);
  launchReady("com.knollsoft.Superkey");
  EXPECT_EQ(check().finding, Finding::superkey);
  launchReady("com.knollsoft.Hyperkey");
  EXPECT_EQ(check().finding, Finding::hyperkey);
}

TEST_F(CapsLockCheckTest, TheKeyboardSettingsModifierKeys) {
  Dict toEscape{{"HIDKeyboardModifierMappingSrc", static_cast<int64_t>(kCaps)},
                {"HIDKeyboardModifierMappingDst", static_cast<int64_t>(kEscape)}};
  Dict toItself{{"HIDKeyboardModifierMappingSrc", static_cast<int64_t>(kCaps)},
                {"HIDKeyboardModifierMappingDst", static_cast<int64_t>(kCaps)}};
  world().prefs().seedAnyAppCurrentHost("com.apple.keyboard.modifiermapping.1452-834-0",
                                        Array{Value(toItself)});
  world().prefs().seedAnyAppCurrentHost("com.apple.keyboard.other", Array{Value(toEscape)});
  EXPECT_EQ(check().finding, std::nullopt);
  world().prefs().seedAnyAppCurrentHost("com.apple.keyboard.modifiermapping.0-0-0",
                                        Array{Value("junk"), Value(toEscape)});
  EXPECT_EQ(check().finding, Finding::modifierKeys);
  hidutilMaps({{kCaps, kEscape}});
  EXPECT_EQ(check().finding, Finding::modifierKeys);  // before the key-mapping tool
}

TEST_F(CapsLockCheckTest, InputMonitoringGrantedAfterFiveSeconds) {
  desk().listenAccess().grantAfterRequest(4.5);  // the check once a second sees it at 5 s
  int granted = 0;
  double at = 0;
  const double t0 = now();
  CapsLockCheck::requestListenAccess([&] {
    ++granted;
    at = since(t0);
  });
  advance(200);
  EXPECT_EQ(granted, 1);
  EXPECT_DOUBLE_EQ(at, 5.0);
  EXPECT_EQ(world().journal().matching({"input", "listen", "openSettings"}).size(), 1u);
}

TEST_F(CapsLockCheckTest, InputMonitoringNeverGrantedStopsAskingAfter120Checks) {
  int granted = 0;
  CapsLockCheck::requestListenAccess([&] { ++granted; });
  advance(119.5);
  desk().listenAccess().setGranted(true);  // the 120th check sees it
  advance(1);
  EXPECT_EQ(granted, 1);

  desk().listenAccess().setGranted(false);
  CapsLockCheck::requestListenAccess([&] { ++granted; });
  advance(120.5);
  desk().listenAccess().setGranted(true);  // too late: nobody looks any more
  advance(10);
  EXPECT_EQ(granted, 1);
  for (const auto& entry : world().mainLoop().pending())
    EXPECT_EQ(entry.what.find("Input Monitoring"), std::string::npos);
}

TEST_F(CapsLockCheckTest, AlreadyGrantedOpensNoSettings) {
  desk().listenAccess().setGranted(true);
  int granted = 0;
  CapsLockCheck::requestListenAccess([&] { ++granted; });
  advance(3);
  EXPECT_EQ(granted, 1);
  EXPECT_TRUE(world().journal().matching({"input", "listen", "openSettings"}).empty());
}

}  // namespace
}  // namespace vemble::test
