// The store: its built-in tables, its creation, and the typed reader and writer of every setting,
// with what macOS itself stores and the lists of menu-bar applications.

#include "store/SettingsManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "platform/Defaults.h"
#include "platform/LoginItems.h"
#include "platform/Platform.h"
#include "store/StoreCalls.h"
#include "store/StoredValues.h"

namespace vemble {

using namespace stored;

namespace {

// Keys of other subsystems' notifications that the store posts.
constexpr std::string_view kSmartFreezeSettingsChanged = "smartFreezeSettingsChanged";

// A map whose every value is a string; absent when any is not.
std::optional<Dict> stringMap(const std::optional<Value>& v) {
  // A missing value, one that is not a dictionary and a dictionary with one non-string entry all
  // end as nullopt, so callers need a single fallback. An empty dictionary passes.
  if (!v) return std::nullopt;
  const Dict* d = asDict(*v);
  if (!d) return std::nullopt;
  for (const auto& e : *d)
    if (!asString(e.value)) return std::nullopt;
  return *d;
}

// Takes only dictionaries that came through stringMap: the result of asString is dereferenced here
// without another check.
std::map<std::string, std::string> toStringMap(const Dict& d) {
  std::map<std::string, std::string> out;
  for (const auto& e : d) out[e.key] = *asString(e.value);
  return out;
}

}  // namespace

// ---- Tables ----

std::string_view rawValue(SettingsManager::FreezeMode mode) {
  using M = SettingsManager::FreezeMode;
  // These words are the stored form in "freezeModes", and freezeMode() parses by comparing with
  // them. Changing one would leave the entries already stored unrecognised, and those apps would
  // fall back to their built-in mode.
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

// The inverse of rawValue, found by trying each entry of allFreezeModes, so a mode missing from
// that list could be written but not read back. The match is exact: "never" parses, "Never" gives
// nullopt.
std::optional<SettingsManager::FreezeMode> freezeMode(std::string_view raw) {
  for (SettingsManager::FreezeMode m : SettingsManager::allFreezeModes)
    if (rawValue(m) == raw) return m;
  return std::nullopt;
}

// Stands in while no stored list can be read. Reading it through pinnedBundleIDs() does not write
// it to the defaults.
const std::vector<std::string>& SettingsManager::defaultPinnedBundleIDs() {
  static const std::vector<std::string> list = {"com.spotify.client", "com.apple.Music"};
  return list;
}

// Ascending, with infinity as the last stop; setPieReach stores that one as -1 and pieReach turns
// it back. The default reach of 400 is one of the stops.
const std::array<double, 8>& SettingsManager::pieReachStops() {
  static const std::array<double, 8> stops = {
      0, 50, 100, 150, 250, 400, 600, std::numeric_limits<double>::infinity()};
  return stops;
}

// Decides the mode of an app that has no valid stored one. Since setFreezeMode stores nothing for
// a choice equal to the built-in mode, adding an app here also changes it for users who had picked
// smart for it.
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

// cleanedMenuBarList filters by this set and saves the result, so an ID added here also disappears
// from the stored menu-bar lists once they are next read from the defaults.
const std::set<std::string>& SettingsManager::notMenuBarApps() {
  static const std::set<std::string> set = {"com.anthropic.claudefordesktop"};
  return set;
}

// ---- Life ----

SettingsManager::SettingsManager() : windowSwitcherKey_(readMacWindowKey()) {
  // The initialiser list has already filled windowSwitcherKey_ when this runs, and no caller holds
  // the finished store yet.
  migrate();
}

SettingsManager::~SettingsManager() = default;

// The store belongs to the program's service registry, so its cached menu-bar sets and switcher
// key end with the program instead of leaking into the next simulated one.
SettingsManager& SettingsManager::shared() {
  return plat::services().get<SettingsManager>();
}

// Returns a non-const reference from a const method; this is what lets the const
// cleanedMenuBarList save its cleaned list.
plat::Defaults& SettingsManager::defaults() const {
  return plat::defaults();
}

// ---- Readers ----

std::optional<bool> SettingsManager::boolValue(const Value& v) {
  // A real boolean wins, then numbers count as true unless zero, then a few words are accepted. So
  // 2 is true, 0.0 is false and "YES" is true, while the string "2" gives nullopt and leaves the
  // caller's default in force.
  if (auto b = asBool(v)) return b;
  if (auto i = std::get_if<int64_t>(&v)) return *i != 0;
  if (auto d = std::get_if<double>(&v)) return *d != 0;
  const std::string* s = std::get_if<std::string>(&v);
  if (!s) return std::nullopt;
  // Only the stored text is lower-cased, so the word passed in must be lower case already. The
  // size check comes first because std::equal would otherwise read past the end of a shorter word,
  // and the unsigned cast is needed because tolower is undefined for negative characters.
  auto is = [&](std::string_view word) {
    return s->size() == word.size() &&
           std::equal(s->begin(), s->end(), word.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  };
  if (is("true") || is("yes") || *s == "1") return true;
  if (is("false") || is("no") || *s == "0") return false;
  return std::nullopt;
}

// Keeps "nothing usable stored" apart from false, so that each getter can apply its own default.
std::optional<bool> SettingsManager::storedBool(std::string_view key) const {
  return readWith(boolValue, read(key));
}

// Only a value that reads as false turns the setting off; an unreadable one such as "maybe" counts
// as unset and leaves it on.
bool SettingsManager::boolDefaultTrue(std::string_view key) const {
  return storedBool(key).value_or(true);
}

// Keeps the delay between 0 and 0.3: a stored -1 gives 0, 0.5 gives 0.3, 0.2 stays as it is, and a
// missing or non-numeric value gives 0.08.
double SettingsManager::pieDelay(std::string_view key) const {
  auto v = readWith(asDouble, read(key));
  // NaN is no delay at all: the default, never past the clamp.
  if (!v || std::isnan(*v)) return 0.08;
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
  // Written before the notification goes out, so a listener that reads the setting in response
  // gets the new value.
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
  // Compares with the effective value, default included: setting false while nothing is stored
  // writes nothing. The change call below therefore runs only on a real switch.
  if (on == perDisplaySwitching()) return;
  defaults().set("perDisplaySwitching", on);
  StoreCalls::perDisplaySwitchingChanged();
}

bool SettingsManager::hasSeenWelcome() const {
  return storedBool("hasSeenWelcome").value_or(false);
}

std::vector<std::string> SettingsManager::pinnedBundleIDs() const {
  return stringList("pinnedBundleIDs").value_or(defaultPinnedBundleIDs());
}

// Asks the effective list, so the default pins count as pinned while nothing is stored.
bool SettingsManager::isPinned(std::string_view bundleID) const {
  auto pinned = pinnedBundleIDs();
  return std::find(pinned.begin(), pinned.end(), bundleID) != pinned.end();
}

// Maps a bundle ID to the text of a workspace ID. A single non-string value makes the whole map
// unreadable, and the result is then empty.
std::map<std::string, std::string> SettingsManager::appWorkspaceRules() const {
  auto rules = stringMap(read("appWorkspaceRulesV1"));
  return rules ? toStringMap(*rules) : std::map<std::string, std::string>{};
}

std::optional<Uuid> SettingsManager::appWorkspace(const std::string& bundleID) const {
  auto rules = appWorkspaceRules();
  auto it = rules.find(bundleID);
  if (it == rules.end()) return std::nullopt;
  return Uuid::parse(it->second);
}

std::vector<std::string> SettingsManager::apps(const Uuid& workspace) const {
  std::vector<std::string> out;
  // Rules are matched by text, not by parsed ID, so a stored ID has to be spelled exactly as
  // Uuid::string() writes it. dropAppRules compares the same way.
  std::string id = workspace.string();
  for (const auto& [bundle, value] : appWorkspaceRules())
    if (value == id) out.push_back(bundle);
  std::sort(out.begin(), out.end());
  return out;
}

// Copies every rule that points elsewhere into a new dictionary and replaces the stored one with
// it, even if no rule named this workspace.
void SettingsManager::dropAppRules(const Uuid& workspace) {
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

void SettingsManager::setCmdTabAppPie(bool on) {
  defaults().set("cmdTabAppPie", on);
  // Has to follow the write: hotkeyConfig() reads the setting back from the defaults, so pushing
  // earlier would send the old value.
  pushHotkeys();
  StoreCalls::refreshSolo();
  post(shortcutsChanged);
}

bool SettingsManager::windowPieSwitcher() const {
  return boolDefaultTrue("windowPieSwitcher");
}

void SettingsManager::setWindowPieSwitcher(bool on) {
  defaults().set("windowPieSwitcher", on);
  // Pushed after the write for the same reason as in setCmdTabAppPie; once the setting reads
  // false, the configuration carries no window switcher key.
  pushHotkeys();
  post(shortcutsChanged);
}

// Builds a fresh snapshot from the getters, so each call reflects what is stored at that moment.
// Only the window switcher key comes from memory, as read from macOS, and it stays absent while
// its switch is off.
hotkeys::Config SettingsManager::hotkeyConfig() const {
  hotkeys::Config c;
  c.bindings = shortcuts();
  c.moreWorkspaceKeys = moreWorkspacePieKeys();
  c.pieKeys = pieKeyMap();
  if (windowPieSwitcher()) c.windowSwitcher = windowSwitcherKey_;
  c.cmdTabPie = cmdTabAppPie();
  c.hyperNumbers = hyperNumbers();
  return c;
}

// A setter that changes anything hotkeyConfig() reads must call this after its write, or the
// hotkeys keep running on the previous configuration.
void SettingsManager::pushHotkeys() const {
  StoreCalls::hotkeyConfig(hotkeyConfig());
}

// Only the window and application pies have a switcher key; for another action the call does
// nothing.
void SettingsManager::setSwitcher(bool on, HotkeyAction action) {
  if (action == HotkeyAction::windowPie) setWindowPieSwitcher(on);
  if (action == HotkeyAction::appPie) setCmdTabAppPie(on);
}

// The switcher key comes first and the action's own shortcut last. With the switcher on and a
// shortcut set, appPie gives kCommandTab and then that shortcut; with both off the list is empty.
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

// A missing or NaN value gives 400, and any negative one means unlimited, matching the -1 that
// setPieReach writes. Zero is a valid reach and stays 0.
double SettingsManager::pieReach() const {
  auto v = readWith(asDouble, read("pieReach"));
  if (!v || std::isnan(*v)) return 400;
  if (*v < 0) return std::numeric_limits<double>::infinity();
  return *v;
}

// Infinity is stored as the integer -1, which pieReach reads back as infinity; a finite reach such
// as 250 is stored unchanged.
void SettingsManager::setPieReach(double points) {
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
  // Keeps each key once in the list, however often the same tip is dismissed.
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

// The words are not checked here: an unknown mode stays in the map, is passed over by freezeMode()
// and survives when setFreezeMode rewrites the map for another app.
std::map<std::string, std::string> SettingsManager::freezeModes() const {
  auto modes = stringMap(read("freezeModes"));
  return modes ? toStringMap(*modes) : std::map<std::string, std::string>{};
}

// Replaces the whole stored map, so an app left out loses its entry. To change one app, start from
// freezeModes() as setFreezeMode does.
void SettingsManager::setFreezeModes(const std::map<std::string, std::string>& modes) {
  Dict d;
  for (const auto& [bundle, mode] : modes) d.set(bundle, mode);
  defaults().set("freezeModes", std::move(d));
  post(kSmartFreezeSettingsChanged);
}

SettingsManager::FreezeMode SettingsManager::freezeMode(const std::string& bundleID) const {
  auto modes = freezeModes();
  // A stored mode wins only if it parses; an unknown word falls through to the built-in choice
  // below. The parser needs its namespace spelled out because this method's own name hides it.
  if (auto it = modes.find(bundleID); it != modes.end())
    if (auto m = vemble::freezeMode(it->second)) return *m;
  return builtInNeverFreeze().contains(bundleID) ? FreezeMode::never : FreezeMode::smart;
}

void SettingsManager::setFreezeMode(FreezeMode mode, const std::string& bundleID) {
  auto modes = freezeModes();
  FreezeMode builtIn =
      builtInNeverFreeze().contains(bundleID) ? FreezeMode::never : FreezeMode::smart;
  // Only departures from the built-in mode are stored. For "com.apple.mail", which is in the
  // built-in set, never erases the entry and smart stores one; for an app outside the set it is
  // the other way round.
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

int SettingsManager::swipeFingers() const {
  auto n = readWith(asInt, read("swipeFingers"));
  // The range is checked on the wide integer before the cast, so a huge stored number cannot wrap
  // into a valid count. Zero means no explicit choice and lets resolvedSwipeFingers derive one
  // from the trackpad settings.
  return n && (*n == 3 || *n == 4) ? static_cast<int>(*n) : 0;
}

void SettingsManager::setSwipeFingers(int n) {
  // Anything but 3 or 4 is stored as 0, so a call with 5 returns the setting to the automatic
  // choice.
  defaults().set("swipeFingers", int64_t{n == 3 || n == 4 ? n : 0});
  post(swipeSettingsChanged);
}

SettingsManager::FingerRange SettingsManager::resolvedSwipeFingers() const {
  int n = swipeFingers();
  bool t3 = macTrackpadFlag("TrackpadThreeFingerHorizSwipeGesture");
  bool t4 = macTrackpadFlag("TrackpadFourFingerHorizSwipeGesture");
  bool drag = macTrackpadFlag("TrackpadThreeFingerDrag");
  // An explicit choice overrides the trackpad flags.
  if (n == 3 || n == 4) return {n, n};
  // With both macOS swipe flags on, three and four fingers are accepted; with only the
  // three-finger one, just three.
  if (t3) return t4 ? FingerRange{3, 4} : FingerRange{3, 3};
  // The three-finger swipe flag is off here. A four-finger swipe or three-finger dragging leads to
  // four fingers; with none of the flags set the answer is three.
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
  // Marked before the login item is touched, so this is tried once even if that call fails.
  // Someone who has already seen the welcome gets only the mark, and their login item stays as it
  // was.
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
  // Receives nullptr when macOS has no such preference or it is not a dictionary. The result must
  // still hold two elements, since both are used below without a size check.
  IntList pair = MacWindowCycleKey::resolve(dict);
  return Shortcut::masked(pair[0], static_cast<uint64_t>(pair[1]));
}

// True if either trackpad has the flag on. A built-in value of 0 does not settle it: the Bluetooth
// domain is asked next, and missing values in both give false.
bool SettingsManager::macTrackpadFlag(std::string_view key) {
  auto number = [key](std::string_view domain) {
    return readWith(asForeignDouble, plat::prefs().read(domain, key));
  };
  // The flag's integer value is non-zero; a stored NaN or huge value must not overflow the cast.
  auto on = [](double v) { return !std::isnan(v) && std::fabs(v) >= 1; };
  if (auto builtIn = number("com.apple.AppleMultitouchTrackpad"); builtIn && on(*builtIn))
    return true;
  if (auto bluetooth = number("com.apple.driver.AppleBluetoothMultitouch.trackpad"))
    return on(*bluetooth);
  return false;
}

// ---- Menu-bar applications ----

const std::set<std::string>& SettingsManager::menuBarBundleIDs() const {
  // Read from the defaults at the first call and kept in memory afterwards, so a change to the key
  // that bypasses setMenuBarBundleIDs goes unseen. The optional tells "not read yet" from an empty
  // list, which is not read again.
  if (!menuBarBundleIDs_) {
    auto list = cleanedMenuBarList("menuBarAppsV1");
    menuBarBundleIDs_.emplace(list.begin(), list.end());
  }
  return *menuBarBundleIDs_;
}

const std::set<std::string>& SettingsManager::menuBarUnpinned() const {
  // Cached like menuBarBundleIDs(); notePinChange updates this copy and the stored list together.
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
  // erase_if can only remove, so an equal size proves the list unchanged and an ordinary read
  // causes no write.
  if (list.size() != before) defaults().set(key, stringListValue(list));
  return list;
}

// Only writes the list: it posts no notification and does not call notePinChange.
void SettingsManager::writePinned(const std::vector<std::string>& pinned) {
  defaults().set("pinnedBundleIDs", stringListValue(pinned));
}

void SettingsManager::setMenuBarBundleIDs(std::set<std::string> ids) {
  menuBarBundleIDs_ = std::move(ids);
  // Serialises the member because ids has been moved from. The cache and the stored list are
  // replaced together, so later reads agree with the defaults.
  defaults().set("menuBarAppsV1", stringListValue(*menuBarBundleIDs_));
}

void SettingsManager::notePinChange(const std::string& bundleID, bool pinned) {
  // Pin changes are remembered for known menu-bar apps only; for other apps nothing is written.
  if (!menuBarBundleIDs().contains(bundleID)) return;
  // Called for its side effect: it fills menuBarUnpinned_, which is dereferenced below and would
  // be empty if nobody had read the list yet.
  menuBarUnpinned();
  // The set holds the menu-bar apps that were unpinned, so pinning removes the ID and unpinning
  // adds it. Repeating the same change leaves the set as it is.
  if (pinned)
    menuBarUnpinned_->erase(bundleID);
  else
    menuBarUnpinned_->insert(bundleID);
  defaults().set("menuBarUnpinnedV1", stringListValue(*menuBarUnpinned_));
}

}  // namespace vemble
