/*
 * Reads and writes the user's settings in the defaults store and passes changes on to the parts of
 * the program that act on them. Most readers go to the store at each call and fall back to a
 * default when a value is missing or has the wrong type; pie keys, menu-bar lists and the system's
 * next-window key are kept in memory. A shortcut setter stores first, then copies the result into
 * the hotkey manager under its lock, then posts a notification. Old settings are converted in the
 * constructor, before anyone can read them. The last part learns which applications live in the
 * menu bar and pins them.
 */
#include "app/SettingsManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Json.h"
#include "base/Text.h"
#include "input/HotkeyManager.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/LoginItems.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

constexpr std::string_view kLog = "Settings";

using IntList = std::vector<int64_t>;

// Keys of other subsystems' notifications that the store posts.
constexpr std::string_view kPinnedChanged = "pinnedChanged";
constexpr std::string_view kRunningAppsChanged = "runningAppsChanged";
constexpr std::string_view kSmartFreezeSettingsChanged = "smartFreezeSettingsChanged";

constexpr std::string_view kCommandTabOwner = "App pie", kNextWindowOwner = "Windows of this app";
// One value serves three places: openKeys() lists it, refusal() guards it, and migrate()
// recognises an old app pie entry by it.
constexpr Shortcut kCommandTab{48, mods::kCommand};

std::optional<Value> read(std::string_view key) {
  return plat::defaults().get(key);
}

// A list whose every element is an integer.
std::optional<IntList> intList(const Value& v) {
  const Array* a = asArray(v);
  if (!a) return std::nullopt;
  IntList out;
  for (const Value& e : *a) {
    auto n = asInt(e);
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

Value intListValue(const IntList& list) {
  Array a;
  for (int64_t n : list) a.emplace_back(n);
  return a;
}

// A map whose every value is an integer list (order kept); absent when any value is not.
std::optional<Dict> intListMap(const std::optional<Value>& v) {
  if (!v) return std::nullopt;
  const Dict* d = asDict(*v);
  if (!d) return std::nullopt;
  for (const auto& e : *d)
    if (!intList(e.value)) return std::nullopt;
  return *d;
}

// A list whose every element is an integer list; absent when any is not.
std::optional<std::vector<IntList>> intListList(const std::optional<Value>& v) {
  if (!v) return std::nullopt;
  const Array* a = asArray(*v);
  if (!a) return std::nullopt;
  std::vector<IntList> out;
  for (const Value& e : *a) {
    auto l = intList(e);
    if (!l) return std::nullopt;
    out.push_back(std::move(*l));
  }
  return out;
}

// A map whose every value is a string; absent when any is not.
std::optional<Dict> stringMap(const std::optional<Value>& v) {
  if (!v) return std::nullopt;
  const Dict* d = asDict(*v);
  if (!d) return std::nullopt;
  for (const auto& e : *d)
    if (!asString(e.value)) return std::nullopt;
  return *d;
}

std::map<std::string, std::string> toStringMap(const Dict& d) {
  std::map<std::string, std::string> out;
  // Each value must be a string, since the result is dereferenced unchecked; both callers pass
  // only what stringMap() has accepted.
  for (const auto& e : d) out[e.key] = *asString(e.value);
  return out;
}

Value stringListValue(const std::vector<std::string>& list) {
  Array a;
  for (const auto& s : list) a.emplace_back(s);
  return a;
}

Value stringListValue(const std::set<std::string>& set) {
  return stringListValue(std::vector<std::string>(set.begin(), set.end()));
}

std::optional<std::vector<std::string>> stringList(std::string_view key) {
  return readWith(asStringArray, read(key));
}

// The built-in default shortcuts as stored lists.
IntList defaultList(HotkeyAction action) {
  // An action without a built-in shortcut gives an empty list, the same form that stands for
  // "off". store() then drops an "off" entry for such an action, and shortcut() still answers with
  // none.
  auto s = Shortcut::builtInDefault(action);
  if (!s) return {};
  return {s->key, static_cast<int64_t>(s->mods)};
}

// A stored [key, flags] pair as a shortcut; absent when the flags cannot be a modifier set.
std::optional<Shortcut> fromPair(const IntList& pair) {
  if (pair.size() != 2 || pair[1] < 0) return std::nullopt;
  return Shortcut::masked(pair[0], static_cast<uint64_t>(pair[1]));
}

IntList toPair(const Shortcut& s) {
  return {s.key, static_cast<int64_t>(s.mods)};
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::vector<std::string> bindingCaps(const PieKeyBinding& b) {
  // Modifier bits outside kKeyed are dropped before the caps are made, so they never show in a
  // key's name.
  return Shortcut{b.key, b.mods & mods::kKeyed}.keycaps(false);
}

void post(std::string_view name) {
  plat::notes().post(std::string(name));
}

// Sets one field of the hotkey manager under its lock, and does nothing else there.
template <class Assign>
void underHotkeyLock(Assign&& assign) {
  HotkeyManager& hk = HotkeyManager::shared();
  // The lock is held for all of assign, so callers only copy values in there and do their logging
  // and posting after this returns.
  plat::LockGuard guard(hk.lock);
  assign(hk);
}

}  // namespace

// ---- Tables ----

std::string_view rawValue(SettingsManager::FreezeMode mode) {
  using M = SettingsManager::FreezeMode;
  switch (mode) {
    case M::smart:
      return "smart";
    case M::always:
      return "always";
    case M::never:
      return "never";
  }
  return {};
}

std::optional<SettingsManager::FreezeMode> freezeMode(std::string_view raw) {
  // Searches by way of rawValue(), so the names are spelled in one table only. An unknown name
  // gives nothing, and the caller falls back to the built-in mode.
  for (SettingsManager::FreezeMode m : SettingsManager::allFreezeModes)
    if (rawValue(m) == raw) return m;
  return std::nullopt;
}

const std::vector<std::string>& SettingsManager::defaultPinnedBundleIDs() {
  static const std::vector<std::string> list = {"com.spotify.client", "com.apple.Music"};
  return list;
}

// The last stop, infinity, means no limit; setPieReach() stores it as -1 and pieReach() turns it
// back.
const std::array<double, 8>& SettingsManager::pieReachStops() {
  static const std::array<double, 8> stops = {
      0, 50, 100, 150, 250, 400, 600, std::numeric_limits<double>::infinity()};
  return stops;
}

// Applications listed here default to FreezeMode::never. It is only a default: a mode the user has
// stored for the same bundle wins in freezeMode().
const std::set<std::string>& SettingsManager::builtInNeverFreeze() {
  static const std::set<std::string> set = {"com.tinyspeck.slackmacgap",
                                            "com.hnc.Discord",
                                            "net.whatsapp.WhatsApp",
                                            "desktop.WhatsApp",
                                            "ru.keepcoder.Telegram",
                                            "org.telegram.desktop",
                                            "org.whispersystems.signal-desktop",
                                            "com.microsoft.teams",
                                            "com.microsoft.teams2",
                                            "us.zoom.xos",
                                            "com.skype.skype",
                                            "com.facebook.archon",
                                            "com.tencent.xinWeChat",
                                            "im.riot.app",
                                            "com.cisco.webexmeetingsapp",
                                            "Cisco-Systems.Spark",
                                            "com.apple.MobileSMS",
                                            "com.apple.FaceTime",
                                            "com.apple.mail",
                                            "com.microsoft.Outlook",
                                            "com.readdle.smartemail-Mac",
                                            "com.readdle.SparkDesktop",
                                            "com.superhuman.electron",
                                            "com.mimestream.Mimestream",
                                            "it.bloop.airmail2",
                                            "org.mozilla.thunderbird",
                                            "ch.protonmail.desktop",
                                            "com.apple.iCal",
                                            "com.flexibits.fantastical2.mac",
                                            "com.cron.electron",
                                            "com.spotify.client",
                                            "com.apple.Music",
                                            "com.apple.podcasts",
                                            "com.tidal.desktop",
                                            "com.getdropbox.dropbox",
                                            "com.google.drivefs",
                                            "com.microsoft.OneDrive",
                                            "com.microsoft.OneDrive-mac",
                                            "com.box.desktop",
                                            "io.tailscale.ipn.macos",
                                            "io.tailscale.ipn.macsys",
                                            "com.nordvpn.macos",
                                            "com.nordvpn.osx",
                                            "net.mullvad.vpn",
                                            "ch.protonvpn.mac",
                                            "com.surfshark.vpnclient.macos.direct",
                                            "com.mac.xvpn",
                                            "com.1password.1password",
                                            "com.agilebits.onepassword7",
                                            "com.bitwarden.desktop",
                                            "com.docker.docker",
                                            "com.electron.ollama",
                                            "com.parallels.desktop.console",
                                            "com.raycast.macos",
                                            "org.pqrs.Karabiner-Elements.Settings",
                                            "com.hegenberg.BetterTouchTool",
                                            "com.anthropic.claudefordesktop",
                                            "com.openai.chat",
                                            "com.openai.codex"};
  return set;
}

// Bundles listed here are kept out twice: noteMenuBarApps() does not learn them, and
// cleanedMenuBarList() removes them from lists stored earlier.
const std::set<std::string>& SettingsManager::notMenuBarApps() {
  static const std::set<std::string> set = {"com.anthropic.claudefordesktop"};
  return set;
}

// ---- Life ----

SettingsManager::SettingsManager() : windowSwitcherKey_(readMacWindowKey()) {
  migrate();
}

// Callbacks still waiting in the main loop hold a weak pointer to this flag and do nothing for the
// store once it is false or gone.
SettingsManager::~SettingsManager() {
  *alive_ = false;
}

SettingsManager& SettingsManager::shared() {
  return plat::services().get<SettingsManager>();
}

plat::Defaults& SettingsManager::defaults() const {
  return plat::defaults();
}

// ---- Readers ----

std::optional<bool> SettingsManager::storedBool(std::string_view key) const {
  // Absent and false are different answers. migrate() writes a value only where none is stored,
  // and refusal() treats an absent switch as on.
  return readWith(asBool, read(key));
}

bool SettingsManager::boolDefaultTrue(std::string_view key) const {
  return storedBool(key).value_or(true);
}

// Seconds, kept within 0 to 0.3, with 0.08 when no number is stored. A stored 0.5 gives 0.3 and a
// stored -1 gives 0.
double SettingsManager::pieDelay(std::string_view key) const {
  auto v = readWith(asDouble, read(key));
  if (!v) return 0.08;
  if (*v <= 0) return 0;
  if (*v > 0.3) return 0.3;
  return *v;
}

// ---- Menu bar ----

bool SettingsManager::showMenuBarItem() const {
  return boolDefaultTrue("showMenuBarItem");
}

bool SettingsManager::showWorkspaceNameInMenuBar() const {
  return storedBool("showWorkspaceNameInMenuBar").value_or(false);
}

void SettingsManager::setShowWorkspaceNameInMenuBar(bool on) {
  defaults().set("showWorkspaceNameInMenuBar", on);
  post(menuBarLookChanged);
}

bool SettingsManager::coloredMenuBarIcon() const {
  return storedBool("coloredMenuBarIcon").value_or(false);
}

void SettingsManager::setColoredMenuBarIcon(bool on) {
  defaults().set("coloredMenuBarIcon", on);
  post(menuBarLookChanged);
}

// ---- Workspaces ----

bool SettingsManager::perDisplaySwitching() const {
  return storedBool("perDisplaySwitching").value_or(false);
}

void SettingsManager::setPerDisplaySwitching(bool on) {
  // An unchanged value stops here, so the workspace manager hears only of real changes; it is told
  // after the store holds the new value.
  if (on == perDisplaySwitching()) return;
  defaults().set("perDisplaySwitching", on);
  WorkspaceManager::shared().perDisplaySwitchingChanged();
}

bool SettingsManager::hasSeenWelcome() const {
  return storedBool("hasSeenWelcome").value_or(false);
}

std::vector<std::string> SettingsManager::pinnedBundleIDs() const {
  return stringList("pinnedBundleIDs").value_or(defaultPinnedBundleIDs());
}

std::map<std::string, std::string> SettingsManager::appWorkspaceRules() const {
  auto rules = stringMap(read("appWorkspaceRulesV1"));
  return rules ? toStringMap(*rules) : std::map<std::string, std::string>{};
}

// Gives nothing in two cases: the bundle has no rule, or the rule's text does not parse as an id.
std::optional<Uuid> SettingsManager::appWorkspace(const std::string& bundleID) const {
  auto rules = appWorkspaceRules();
  auto it = rules.find(bundleID);
  if (it == rules.end()) return std::nullopt;
  return Uuid::parse(it->second);
}

std::vector<std::string> SettingsManager::apps(const Uuid& workspace) const {
  std::vector<std::string> out;
  std::string id = workspace.string();
  for (const auto& [bundle, value] : appWorkspaceRules())
    if (value == id) out.push_back(bundle);
  std::sort(out.begin(), out.end());
  return out;
}

void SettingsManager::dropAppRules(const Uuid& workspace) {
  // Rules hold the workspace id as text, so the comparison is between strings. The map is rebuilt
  // from the rules that name other workspaces, in their old order, and written back in one go.
  std::string id = workspace.string();
  Dict kept;
  if (auto rules = stringMap(read("appWorkspaceRulesV1")))
    for (const auto& e : *rules)
      if (*asString(e.value) != id) kept.set(e.key, e.value);
  defaults().set("appWorkspaceRulesV1", std::move(kept));
}

bool SettingsManager::deleteClosesWindows() const {
  return boolDefaultTrue("deleteClosesWindows");
}

// ---- Pies ----

bool SettingsManager::cmdTabAppPie() const {
  return boolDefaultTrue("cmdTabAppPie");
}

// The hotkey manager works from its own copy of this switch, so storing the value alone would not
// change what the key does. The copy is updated before the tracker and the observers are told.
void SettingsManager::setCmdTabAppPie(bool on) {
  defaults().set("cmdTabAppPie", on);
  underHotkeyLock([on](HotkeyManager& hk) { hk.cmdTabPie = on; });
  WindowTracker::shared().refreshSolo();
  post(shortcutsChanged);
}

bool SettingsManager::windowPieSwitcher() const {
  return boolDefaultTrue("windowPieSwitcher");
}

void SettingsManager::setWindowPieSwitcher(bool on) {
  defaults().set("windowPieSwitcher", on);
  pushWindowSwitcher();
  post(shortcutsChanged);
}

// Gives the manager no key at all while the switch is off. Both the switch and windowSwitcherKey_
// feed into this, so it must run after either one changes.
void SettingsManager::pushWindowSwitcher() {
  std::optional<Shortcut> key;
  if (windowPieSwitcher()) key = windowSwitcherKey_;
  underHotkeyLock([&key](HotkeyManager& hk) { hk.windowSwitcher = key; });
}

// Only the window pie and the app pie have such a switch; for another action this does nothing.
void SettingsManager::setSwitcher(bool on, HotkeyAction action) {
  if (action == HotkeyAction::windowPie) setWindowPieSwitcher(on);
  if (action == HotkeyAction::appPie) setCmdTabAppPie(on);
}

// The system's own key comes first, if its switch is on, then the user's recorded one. The list is
// empty when the switch and the shortcut are both off.
std::vector<Shortcut> SettingsManager::openKeys(HotkeyAction action) const {
  std::vector<Shortcut> keys;
  if (action == HotkeyAction::windowPie && windowPieSwitcher()) keys.push_back(windowSwitcherKey_);
  if (action == HotkeyAction::appPie && cmdTabAppPie()) keys.push_back(kCommandTab);
  if (auto own = shortcut(action)) keys.push_back(*own);
  return keys;
}

bool SettingsManager::hyperNumbers() const {
  return storedBool("hyperNumbers").value_or(false);
}
double SettingsManager::cmdTabPieDelay() const {
  return pieDelay("cmdTabPieDelay");
}
double SettingsManager::windowPieDelay() const {
  return pieDelay("windowPieDelay");
}

double SettingsManager::pieMenuScale() const {
  return readWith(asDouble, read("pieMenuScale")).value_or(1.1);
}

bool SettingsManager::pieMenuAnimations() const {
  return boolDefaultTrue("pieMenuAnimations");
}

double SettingsManager::pieReach() const {
  auto v = readWith(asDouble, read("pieReach"));
  // No stored number means 400 points, while a negative one means no limit: 250 is read back as
  // 250, and -1 as infinity.
  if (!v) return 400;
  if (*v < 0) return std::numeric_limits<double>::infinity();
  return *v;
}

void SettingsManager::setPieReach(double points) {
  // Infinity is written as -1, the form pieReach() reads as no limit.
  if (std::isinf(points))
    defaults().set("pieReach", int64_t{-1});
  else
    defaults().set("pieReach", points);
}

std::vector<std::string> SettingsManager::pieTipsDismissed() const {
  return stringList("pieTipsDismissed").value_or(std::vector<std::string>{});
}

void SettingsManager::dismissPieTip(const std::string& key) {
  auto tips = pieTipsDismissed();
  // A tip that was dismissed before is not added again, so the list holds it once however often
  // this is called.
  if (std::find(tips.begin(), tips.end(), key) == tips.end()) tips.push_back(key);
  defaults().set("pieTipsDismissed", stringListValue(tips));
}

// ---- Dodar Idovav ----

bool SettingsManager::smartFreezeEnabled() const {
  return boolDefaultTrue("smartFreezeEnabled");
}

void SettingsManager::setSmartFreezeEnabled(bool on) {
  defaults().set("smartFreezeEnabled", on);
  post(kSmartFreezeSettingsChanged);
}

std::map<std::string, std::string> SettingsManager::freezeModes() const {
  auto modes = stringMap(read("freezeModes"));
  return modes ? toStringMap(*modes) : std::map<std::string, std::string>{};
}

// Replaces the whole stored map, so a caller must pass the modes it wants to keep as well, as
// setFreezeMode() does.
void SettingsManager::setFreezeModes(const std::map<std::string, std::string>& modes) {
  Dict d;
  for (const auto& [bundle, mode] : modes) d.set(bundle, mode);
  defaults().set("freezeModes", std::move(d));
  post(kSmartFreezeSettingsChanged);
}

SettingsManager::FreezeMode SettingsManager::freezeMode(const std::string& bundleID) const {
  auto modes = freezeModes();
  // A stored mode with an unknown name is passed over, and the bundle gets its built-in mode as if
  // nothing were stored.
  if (auto it = modes.find(bundleID); it != modes.end())
    if (auto m = vemble::freezeMode(it->second)) return *m;
  return builtInNeverFreeze().contains(bundleID) ? FreezeMode::never : FreezeMode::smart;
}

void SettingsManager::setFreezeMode(FreezeMode mode, const std::string& bundleID) {
  auto modes = freezeModes();
  FreezeMode builtIn =
      builtInNeverFreeze().contains(bundleID) ? FreezeMode::never : FreezeMode::smart;
  // Only departures from the built-in mode are stored. For a bundle in builtInNeverFreeze(),
  // choosing never erases its entry, while choosing smart stores "smart".
  if (mode == builtIn)
    modes.erase(bundleID);
  else
    modes[bundleID] = std::string(rawValue(mode));
  setFreezeModes(modes);
}

// ---- Swipe, sounds, haptics ----

bool SettingsManager::swipeEnabled() const {
  return boolDefaultTrue("swipeEnabled");
}

// Only 3 and 4 are real choices. Anything else, such as a stored 5 or no value, reads as 0, which
// leaves the choice to resolvedSwipeFingers().
int SettingsManager::swipeFingers() const {
  auto n = readWith(asInt, read("swipeFingers"));
  return n && (*n == 3 || *n == 4) ? static_cast<int>(*n) : 0;
}

void SettingsManager::setSwipeFingers(int n) {
  defaults().set("swipeFingers", int64_t{n == 3 || n == 4 ? n : 0});
  post(swipeSettingsChanged);
}

SettingsManager::FingerRange SettingsManager::resolvedSwipeFingers() const {
  int n = swipeFingers();
  bool t3 = macTrackpadFlag("TrackpadThreeFingerHorizSwipeGesture");
  bool t4 = macTrackpadFlag("TrackpadFourFingerHorizSwipeGesture");
  bool drag = macTrackpadFlag("TrackpadThreeFingerDrag");
  // The user's own choice wins over the system's trackpad settings. Without one, both system
  // swipes on give 3 to 4 fingers, and only the three-finger swipe on gives 3.
  if (n == 3 || n == 4) return {n, n};
  if (t3) return t4 ? FingerRange{3, 4} : FingerRange{3, 3};
  // With the three-finger swipe off, the four-finger swipe or three-finger dragging leads to 4, as
  // three fingers already move things when dragging is on. With none of them on, the answer is 3.
  return t4 || drag ? FingerRange{4, 4} : FingerRange{3, 3};
}

bool SettingsManager::haptics() const {
  return boolDefaultTrue("haptics");
}

double SettingsManager::soundVolume() const {
  return readWith(asDouble, read("soundVolume")).value_or(0.5);
}

// ---- Launch at login ----

void SettingsManager::turnOnLaunchAtLoginOnFirstRun() {
  if (storedBool("launchAtLoginDefaulted").value_or(false)) return;
  // The marker is written whatever happens next, so login start is switched on at most once and a
  // user who turns it off later keeps it off. Someone who has already seen the welcome is left as
  // they are.
  defaults().set("launchAtLoginDefaulted", true);
  if (!hasSeenWelcome()) (void)plat::loginItems().setEnabled(true);
}

void SettingsManager::setLaunchAtLogin(bool on) {
  (void)plat::loginItems().setEnabled(on);
}

// ---- What macOS stores ----

Shortcut SettingsManager::readMacWindowKey() {
  auto hotkeys = plat::prefs().read("com.apple.symbolichotkeys", "AppleSymbolicHotKeys");
  const Dict* dict = hotkeys ? asDict(*hotkeys) : nullptr;
  // resolve() is also called when the system stores no table, then with a null pointer. Its answer
  // is read as a [key, flags] pair, so it has to hold both.
  IntList pair = MacWindowCycleKey::resolve(dict);
  return Shortcut::masked(pair[0], static_cast<uint64_t>(pair[1]));
}

bool SettingsManager::macTrackpadFlag(std::string_view key) {
  auto number = [key](std::string_view domain) {
    return readWith(asForeignDouble, plat::prefs().read(domain, key));
  };
  // Cut to a whole number first, so 0.5 counts as off and 1 as on.
  auto on = [](double v) { return static_cast<int64_t>(v) != 0; };
  // Either trackpad can turn the flag on. A built-in value of 0 does not settle it: with 0 there
  // and 1 for the Bluetooth trackpad the answer is true.
  if (auto builtIn = number("com.apple.AppleMultitouchTrackpad"); builtIn && on(*builtIn))
    return true;
  if (auto bluetooth = number("com.apple.driver.AppleBluetoothMultitouch.trackpad"))
    return on(*bluetooth);
  return false;
}

// ---- Migrations at start-up ----

void SettingsManager::migrate() {
  // Runs in the constructor after windowSwitcherKey_ is set, which the open-keys step needs. The
  // order of the steps matters: the experimental switch is moved to cmdTabAppPie before the
  // open-keys step reads it, and shortcuts equal to their defaults are dropped last, after that
  // step has written its own.
  plat::Defaults& d = defaults();

  for (std::string_view obsolete :
       {"overrideCmdBtick", "cmdBtickHotkey", "overrideCmdTab", "cmdTabHotkey", "pieMenuHoldMode"})
    if (d.get(obsolete)) d.remove(obsolete);

  if (auto everywhere = stringList("everywhereBundleIDs")) {
    // This gives the default pins when none are stored, so they are written out together with the
    // old list and are not lost by the merge.
    std::vector<std::string> pinned = pinnedBundleIDs();
    std::vector<std::string> merged = pinned;
    for (const auto& b : *everywhere)
      if (std::find(pinned.begin(), pinned.end(), b) == pinned.end()) merged.push_back(b);
    d.set("pinnedBundleIDs", stringListValue(merged));
    d.remove("everywhereBundleIDs");
  }

  if (auto experimental = storedBool("cmdTabAppPieExperimental")) {
    // A value already stored under the new name wins; the old key is removed either way, so this
    // happens once.
    if (!storedBool("cmdTabAppPie")) d.set("cmdTabAppPie", *experimental);
    d.remove("cmdTabAppPieExperimental");
  }

  if (!storedBool("openKeysMigrated").value_or(false)) {
    Dict dict = intListMap(read("shortcutsV2")).value_or(Dict{});
    std::optional<IntList> storedWindow;
    if (const Value* w = dict.find("windowPie")) storedWindow = intList(*w);
    auto result = OpenKeysMigration::window(storedWindow, toPair(windowSwitcherKey_));
    if (!storedBool("windowPieSwitcher")) d.set("windowPieSwitcher", result.switcher);
    // Written even when there is no other key: an empty list means off, whereas a missing entry
    // would bring back the built-in shortcut.
    dict.set("windowPie", intListValue(result.other.value_or(IntList{})));
    // Command-Tab as the app pie's own shortcut becomes the switch instead: the entry goes, and a
    // switch stored as off is turned on so the key keeps opening the pie.
    if (const Value* app = dict.find("appPie"); app && intList(*app) == toPair(kCommandTab)) {
      dict.erase("appPie");
      if (storedBool("cmdTabAppPie") == false) d.set("cmdTabAppPie", true);
    }
    d.set("shortcutsV2", dict);
    // The window pie keeps a delay of its own and otherwise takes over the app pie's. With neither
    // stored, nothing is written and pieDelay() gives its default.
    if (auto windowDelay = read("windowPieDelay"); windowDelay && asDouble(*windowDelay)) {
      d.set("windowPieDelay", *windowDelay);
    } else if (auto appDelay = readWith(asDouble, read("cmdTabPieDelay"))) {
      d.set("windowPieDelay", *appDelay);
    }
    // Without this marker the next start would run the step again on values that are already
    // converted.
    d.set("openKeysMigrated", true);
    plat::logf(kLog, plat::Level::Default,
               "open keys migrated: next-window switcher %{public}@, window pie's other key "
               "%{public}@",
               result.switcher ? "on" : "off", result.other ? printedList(*result.other) : "none");
  }

  // Runs at every start. Removing an entry equal to the default changes no answer, because
  // shortcut() gives the default for a missing entry.
  if (auto dict = intListMap(read("shortcutsV2"))) {
    for (HotkeyAction a : kAllHotkeyActions) {
      const Value* entry = dict->find(rawValue(a));
      if (entry && intList(*entry) == defaultList(a)) dict->erase(rawValue(a));
    }
    d.set("shortcutsV2", std::move(*dict));
  }
}

// ---- Shortcuts ----

std::optional<Shortcut> SettingsManager::shortcut(HotkeyAction action) const {
  // The stored entry has four cases: missing gives the built-in shortcut, an empty list gives
  // none, a valid [key, flags] pair gives that shortcut, and a malformed list gives the built-in
  // one again. One entry that is not an integer list makes the whole map unreadable, and then the
  // built-in shortcuts apply.
  auto builtIn = Shortcut::builtInDefault(action);
  auto dict = intListMap(read("shortcutsV2"));
  if (!dict) return builtIn;
  const Value* entry = dict->find(rawValue(action));
  if (!entry) return builtIn;
  IntList list = *intList(*entry);
  if (list.empty()) return std::nullopt;
  if (auto s = fromPair(list)) return s;
  return builtIn;
}

std::map<HotkeyAction, Shortcut> SettingsManager::shortcuts() const {
  std::map<HotkeyAction, Shortcut> out;
  for (HotkeyAction a : kAllHotkeyActions)
    if (auto s = shortcut(a)) out[a] = *s;
  return out;
}

// No keys means back to the default, an empty list means off, and a pair is a recorded shortcut.
// Keys equal to the default are not stored but erase the entry, so the map holds only the user's
// changes.
void SettingsManager::store(const std::optional<IntList>& keys, HotkeyAction action) {
  Dict dict = intListMap(read("shortcutsV2")).value_or(Dict{});
  std::string raw(rawValue(action));
  if (keys && *keys != defaultList(action))
    dict.set(raw, intListValue(*keys));
  else
    dict.erase(raw);
  defaults().set("shortcutsV2", std::move(dict));

  // Read back through shortcut() instead of taken from keys, so the manager gets the same answer
  // as every later reader, including the built-in shortcut after a reset.
  std::optional<Shortcut> binding = shortcut(action);
  underHotkeyLock([&](HotkeyManager& hk) {
    if (binding)
      hk.bindings[action] = *binding;
    else
      hk.bindings.erase(action);
  });

  std::string extra;
  if (action == HotkeyAction::workspacePie) {
    // The further keys are worked out relative to the first one, so a new first key means the
    // manager's list has to be renewed too.
    std::vector<Shortcut> more = moreWorkspacePieKeys();
    underHotkeyLock([&more](HotkeyManager& hk) { hk.moreWorkspaceKeys = more; });
    for (const Shortcut& s : more) extra += " + " + joined(s.keycaps(false), " ");
  }
  std::string value = !keys ? "default" : keys->empty() ? "off" : printedList(*keys);
  plat::logf(kLog, plat::Level::Default, "shortcut %{public}@: %{public}@%{public}@", raw, value,
             extra);
  post(shortcutsChanged);
}

std::vector<Shortcut> SettingsManager::moreWorkspacePieKeys() const {
  auto stored = intListList(read("workspacePieMoreKeys"));
  // Flags below zero cannot be a modifier set: such a pair is left out.
  if (stored) std::erase_if(*stored, [](const IntList& p) { return p.size() == 2 && p[1] < 0; });
  std::optional<IntList> first;
  // The first key is passed along so that more() can take it into account; it is absent when the
  // workspace pie's own shortcut is off.
  if (auto own = shortcut(HotkeyAction::workspacePie)) first = toPair(*own);
  std::vector<Shortcut> out;
  // fromPair() is dereferenced unchecked, so more() has to return pairs of two numbers; negative
  // flags were removed above.
  for (const IntList& pair : WorkspacePieKeys::more(stored, first)) out.push_back(*fromPair(pair));
  return out;
}

void SettingsManager::setWorkspacePieKeys(const std::vector<Shortcut>& keys) {
  std::vector<IntList> pairs;
  for (const Shortcut& s : keys) pairs.push_back(toPair(s));
  // The first key lives in the ordinary shortcut map and the others in a list of their own. The
  // others must be stored before store() is called, because store() reads them back, hands them to
  // the hotkey manager and posts the change. An empty list of keys turns the shortcut off.
  WorkspacePieKeys::Split split = WorkspacePieKeys::split(pairs);
  if (!split.more.empty()) {
    Array more;
    for (const IntList& p : split.more) more.push_back(intListValue(p));
    defaults().set("workspacePieMoreKeys", std::move(more));
  } else {
    defaults().remove("workspacePieMoreKeys");
  }
  store(split.first.value_or(IntList{}), HotkeyAction::workspacePie);
}

std::optional<std::string> SettingsManager::refusal(int64_t key, uint64_t mods, HotkeyAction action,
                                                    std::optional<int> workspaceSlot) const {
  Shortcut recorded{key, mods};
  // The switch counts as on unless false is stored, which matches its default. The app pie itself
  // is let through, as the key is already its own.
  if (action != HotkeyAction::appPie && storedBool("cmdTabAppPie") != false &&
      recorded == kCommandTab)
    return "Already used by " + std::string(kCommandTabOwner);
  if (action != HotkeyAction::windowPie && storedBool("windowPieSwitcher") != false &&
      recorded == windowSwitcherKey_)
    return "Already used by " + std::string(kNextWindowOwner);

  std::vector<Shortcut> more = moreWorkspacePieKeys();
  if (action == HotkeyAction::workspacePie) {
    std::vector<Shortcut> all;
    if (auto own = shortcut(HotkeyAction::workspacePie)) all.push_back(*own);
    all.insert(all.end(), more.begin(), more.end());
    // The key being recorded again must not clash with its old self, so its slot is taken out
    // first. With an own key A and further keys B and C, slot 1 leaves A and C to compare with;
    // without a slot all three stay.
    if (workspaceSlot && *workspaceSlot >= 0 && *workspaceSlot < static_cast<int>(all.size()))
      all.erase(all.begin() + *workspaceSlot);
    more = std::move(all);
  }
  return recorded.problem(action, shortcuts(), more);
}

// ---- Pie keys ----

const PieKeyMap& SettingsManager::pieKeyMap() const {
  // Decoded at first use and then kept; savePieKeys() replaces the copy. Missing or undecodable
  // data gives the default map.
  if (!pieKeyMap_) {
    std::optional<StoredPieKeys> stored;
    if (auto v = read("pieKeysV1"))
      if (const Bytes* data = asBytes(*v)) stored = json::decode<StoredPieKeys>(*data);
    pieKeyMap_ = stored ? PieKeyMap(*stored) : PieKeyMap();
  }
  return *pieKeyMap_;
}

void SettingsManager::savePieKeys(const PieKeyMap& map, PieCommand changed) {
  // The kept copy, the store and the hotkey manager each hold this map, and all three are brought
  // up to date before observers are told. A map with nothing to store removes the key.
  pieKeyMap_ = map;
  StoredPieKeys stored = map.stored();
  if (!stored.empty()) {
    if (auto text = json::encode(stored))
      defaults().set("pieKeysV1", Bytes(text->begin(), text->end()));
  } else {
    defaults().remove("pieKeysV1");
  }
  underHotkeyLock([&map](HotkeyManager& hk) { hk.pieKeys = map; });
  std::vector<std::string> bindings;
  for (const PieKeyBinding& b : map.bindings(changed))
    bindings.push_back(joined(bindingCaps(b), " "));
  plat::logf(kLog, plat::Level::Default, "pie keys %{public}@: %{public}@", rawValue(changed),
             joined(bindings, ", "));
  post(shortcutsChanged);
}

std::optional<std::string> SettingsManager::pieKeyName(PieCommand command) const {
  const auto& bindings = pieKeyMap().bindings(command);
  if (bindings.empty()) return std::nullopt;
  // Only the first binding is named, with its caps run together without a space, unlike in the log
  // line of savePieKeys().
  return joined(bindingCaps(bindings.front()), "");
}

std::vector<PieKeyBinding> SettingsManager::pieShortcutKeys() const {
  std::vector<std::optional<Shortcut>> keys;
  if (windowPieSwitcher()) keys.push_back(windowSwitcherKey_);
  keys.push_back(shortcut(HotkeyAction::appPie));
  keys.push_back(shortcut(HotkeyAction::workspacePie));
  keys.push_back(shortcut(HotkeyAction::windowPie));
  for (const Shortcut& s : moreWorkspacePieKeys()) keys.push_back(s);
  std::vector<PieKeyBinding> out;
  // Shortcuts that are off and those with a negative key code are left out; the rest are
  // normalized to the form pie keys use.
  for (const auto& k : keys)
    if (k && k->key >= 0) out.push_back(PieKeyBinding::normalized(k->key, k->mods));
  return out;
}

void SettingsManager::refreshWindowSwitcherKey() {
  Shortcut key = readMacWindowKey();
  if (key == windowSwitcherKey_) return;
  plat::logf(kLog, plat::Level::Default, "macOS's next-window key is now %{public}@",
             joined(key.keycaps(false), " "));
  // Must be set before pushWindowSwitcher(), which reads this field to decide what the hotkey
  // manager gets.
  windowSwitcherKey_ = key;
  pushWindowSwitcher();
  post(shortcutsChanged);
}

// ---- Menu-bar applications ----

const std::set<std::string>& SettingsManager::menuBarBundleIDs() const {
  // Loaded from the store once. noteMenuBarApps() later adds to this set directly and writes it
  // back, so the set and the store stay in step.
  if (!menuBarBundleIDs_) {
    auto list = cleanedMenuBarList("menuBarAppsV1");
    menuBarBundleIDs_.emplace(list.begin(), list.end());
  }
  return *menuBarBundleIDs_;
}

const std::set<std::string>& SettingsManager::menuBarUnpinned() const {
  if (!menuBarUnpinned_) {
    auto list = cleanedMenuBarList("menuBarUnpinnedV1");
    menuBarUnpinned_.emplace(list.begin(), list.end());
  }
  return *menuBarUnpinned_;
}

std::vector<std::string> SettingsManager::cleanedMenuBarList(std::string_view key) const {
  std::vector<std::string> list = stringList(key).value_or(std::vector<std::string>{});
  size_t before = list.size();
  std::erase_if(list, [](const std::string& b) { return notMenuBarApps().contains(b); });
  // Written back only if something was removed, so an ordinary read does not touch the store.
  if (list.size() != before) defaults().set(key, stringListValue(list));
  return list;
}

bool SettingsManager::isIgnored(const std::string& bundleID) const {
  return WorkspaceManager::ignoredBundleIDs().contains(bundleID);
}

bool SettingsManager::declaresMenuBarApp(const plat::AppInfo& app) const {
  if (!app.bundleID) return false;
  // Answers are kept by bundle id, a "no" as well, so an application's property list is read at
  // most once while this object lives.
  if (auto it = declared_.find(*app.bundleID); it != declared_.end()) return it->second;
  bool answer = false;
  if (app.bundlePath) {
    if (auto v = plat::apps().infoPlist(*app.bundlePath, "LSUIElement")) {
      // The property may be a boolean or a string; "1" and "true" in any letter case count as yes.
      if (auto b = asBool(*v))
        answer = *b;
      else if (auto s = asString(*v))
        answer = *s == "1" || text::lowercased(*s) == "true";
    }
  }
  declared_[*app.bundleID] = answer;
  return answer;
}

void SettingsManager::writePinned(const std::vector<std::string>& pinned) {
  defaults().set("pinnedBundleIDs", stringListValue(pinned));
}

void SettingsManager::postAsync(std::string name) {
  // Observers run in a later turn of the main loop, when the caller has finished its loop and its
  // writes. The name is owned by the closure because the caller's string is gone by then.
  plat::mainLoop().post([name = std::move(name)] { plat::notes().post(name); }, "postNotification");
}

// Handles each application in two steps. A bundle not yet known is first judged, and learned if it
// belongs to the menu bar; then a known one that now shows a Dock icon (policy Regular) is pinned,
// unless it is pinned already or the user has unpinned it. The learned set is stored once at the
// end, while pins are stored as they are made.
void SettingsManager::noteMenuBarApps(const std::vector<plat::AppInfo>& apps) {
  bool changed = false, pinnedAny = false;
  // Called only to load the set, which the loop uses through menuBarBundleIDs_ directly.
  menuBarBundleIDs();
  Pid self = plat::apps().self().pid();
  for (const plat::AppInfo& app : apps) {
    if (!app.finishedLaunching || app.terminated || !app.bundleID) continue;
    const std::string& bundle = *app.bundleID;
    if (!menuBarBundleIDs_->contains(bundle)) {
      if (lookedAt_.contains(app.pid)) continue;
      if (app.policy == plat::Policy::Accessory && !declaresMenuBarApp(app) && app.launchDateWall) {
        double age = plat::clock().wall() - *app.launchDateWall;
        // Looked at again half a second after it turns 15 seconds old: one launched 4 seconds ago
        // is checked in 11.5 seconds.
        if (age < 15) {
          // Young accessory applications often turn regular while they finish starting up.
          plat::mainLoop().postAfter(
              15 + 0.5 - age,
              [alive = std::weak_ptr<bool>(alive_), pid = app.pid] {
                auto live = alive.lock();
                if (!live || !*live) return;
                // Fetched anew by process id, because the application may have quit or changed its
                // policy during the wait.
                if (auto now = plat::apps().byPid(pid))
                  SettingsManager::shared().noteMenuBarApps({*now});
              },
              "noteMenuBarApps");
          // Leaves before the process id is noted in lookedAt_; otherwise the later check would
          // skip this application.
          continue;
        }
      }
      // Regular applications are not noted, so they are judged again at each call until their
      // bundle is learned; for others one look per process is enough.
      if (app.policy != plat::Policy::Regular) lookedAt_.insert(app.pid);
      if (app.pid == self || isIgnored(bundle) ||
          (app.bundlePath && app.bundlePath->starts_with("/System/")) ||
          notMenuBarApps().contains(bundle))
        continue;
      // An accessory application counts by its policy alone. A regular one counts only if its
      // property list declares it, as with an application that starts in the menu bar and then
      // shows a Dock icon.
      bool menuBarApp = app.policy == plat::Policy::Accessory ||
                        (app.policy == plat::Policy::Regular && declaresMenuBarApp(app));
      if (!menuBarApp) continue;
      menuBarBundleIDs_->insert(bundle);
      changed = true;
    }
    if (app.policy != plat::Policy::Regular) continue;
    // Read again for each application, since an earlier turn of this loop may have pinned the same
    // bundle.
    std::vector<std::string> pinned = pinnedBundleIDs();
    if (std::find(pinned.begin(), pinned.end(), bundle) != pinned.end() ||
        menuBarUnpinned().contains(bundle))
      continue;
    pinned.push_back(bundle);
    writePinned(pinned);
    plat::logf(kLog, plat::Level::Default, "menu bar app %{public}@ shows a Dock icon: pinned",
               bundle);
    pinnedAny = true;
  }
  if (changed) defaults().set("menuBarAppsV1", stringListValue(*menuBarBundleIDs_));
  if (pinnedAny) postAsync(std::string(kPinnedChanged));
}

// Pins known menu-bar applications without looking at their policy, unlike noteMenuBarApps(), and
// learns no new ones. Bundles the user has unpinned, and ignored ones, stay out.
void SettingsManager::pinMenuBarApps(const std::vector<plat::AppInfo>& apps) {
  bool pinnedAny = false;
  for (const plat::AppInfo& app : apps) {
    if (!app.bundleID) continue;
    const std::string& bundle = *app.bundleID;
    std::vector<std::string> pinned = pinnedBundleIDs();
    if (!menuBarBundleIDs().contains(bundle) ||
        std::find(pinned.begin(), pinned.end(), bundle) != pinned.end() ||
        menuBarUnpinned().contains(bundle) || isIgnored(bundle))
      continue;
    pinned.push_back(bundle);
    writePinned(pinned);
    plat::logf(kLog, plat::Level::Default, "menu bar app %{public}@ shows a window: pinned",
               bundle);
    pinnedAny = true;
  }
  if (pinnedAny) postAsync(std::string(kPinnedChanged));
}

// Remembers that the user unpinned a menu-bar application, so the automatic pinning above does not
// bring it back; pinning it by hand clears that memory. Other applications are not recorded.
void SettingsManager::notePinChange(const std::string& bundleID, bool pinned) {
  if (!menuBarBundleIDs().contains(bundleID)) return;
  // Loads the set, so the pointer-like accesses below have something to work on.
  menuBarUnpinned();
  if (pinned)
    menuBarUnpinned_->erase(bundleID);
  else
    menuBarUnpinned_->insert(bundleID);
  defaults().set("menuBarUnpinnedV1", stringListValue(*menuBarUnpinned_));
}

void SettingsManager::syncAppWatches(const std::vector<plat::AppInfo>& apps) {
  std::set<Pid> live;
  for (const auto& app : apps) live.insert(app.pid);
  for (auto it = appWatches_.begin(); it != appWatches_.end();) {
    if (live.contains(it->first)) {
      ++it;
      continue;
    }
    // The system may give the same process id to another application later, which then has to be
    // judged afresh.
    lookedAt_.erase(it->first);
    it = appWatches_.erase(it);
  }
  for (const auto& app : apps) {
    // An application that already has a watch keeps it, so repeated calls do not add a second one.
    if (appWatches_.contains(app.pid)) continue;
    // Arrives on any thread; only hops to the main queue.
    auto changed = [alive = std::weak_ptr<bool>(alive_), pid = app.pid] {
      plat::mainLoop().post(
          [alive, pid] {
            auto store = alive.lock();
            if (store && *store)
              if (auto now = plat::apps().byPid(pid))
                SettingsManager::shared().noteMenuBarApps({*now});
            // Posted even if the store is gone or the application has quit, as observers of the
            // running applications need to hear of the change either way.
            plat::notes().post(std::string(kRunningAppsChanged));
          },
          "appChanged");
    };
    appWatches_.emplace(app.pid, plat::apps().observeApp(app.pid, changed));
  }
  post(kRunningAppsChanged);
}

void SettingsManager::watchRunningApps() {
  // A second call keeps the existing watch. Changes of the list arrive through the main loop,
  // where syncAppWatches() compares the whole current list with the watches held, so several
  // changes in a row need no separate bookkeeping.
  if (appsWatch_) return;
  auto changed = [alive = std::weak_ptr<bool>(alive_)] {
    plat::mainLoop().post(
        [alive] {
          auto live = alive.lock();
          if (live && *live) SettingsManager::shared().syncAppWatches(plat::apps().running());
        },
        "syncAppWatches");
  };
  appsWatch_ = plat::apps().observeList(changed, true);
}

}  // namespace vemble
