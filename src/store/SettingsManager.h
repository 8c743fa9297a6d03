#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Uuid.h"
#include "input/core/PieKeyMap.h"
#include "platform/Defaults.h"
#include "store/HotkeyConfig.h"
#include "store/Shortcut.h"

namespace vemble {

// The typed front of the application's user defaults. Every getter has its default in code: an
// absent key, or a key holding another type, reads as that default. Setters write the key, then
// push the value into the service that must react (into the hotkey manager under its lock, for
// exactly the assignment), then post their notification.
//
// Creating the store runs the start-up migrations, before anything else reads a setting. The store
// also keeps the lists of menu-bar applications that MenuBarApps learns, keeps the shortcuts and
// pie keys, reads macOS's own next-window shortcut and trackpad settings, and registers the login
// item.
//
// Main thread only.
class SettingsManager {
 public:
  // ---- Notification names posted by the store (default centre, no object, no payload) ----
  static constexpr std::string_view menuBarItemVisibilityChanged = "menuBarItemVisibilityChanged";
  static constexpr std::string_view menuBarLookChanged = "menuBarLookChanged";
  static constexpr std::string_view shortcutsChanged = "shortcutsChanged";
  static constexpr std::string_view swipeSettingsChanged = "swipeSettingsChanged";

  // Dodar Idovav's per-application mode.
  enum class FreezeMode { smart, always, never };
  static constexpr std::array<FreezeMode, 3> allFreezeModes = {
      FreezeMode::smart, FreezeMode::always, FreezeMode::never};

  // A closed range of finger counts.
  struct FingerRange {
    int lower = 3, upper = 3;
    friend bool operator==(const FingerRange&, const FingerRange&) = default;
  };

  // ---- Built-in tables ----
  static const std::vector<std::string>& defaultPinnedBundleIDs();  // Spotify, Music
  static const std::array<double, 8>& pieReachStops();              // 0 … 600, then infinity
  static const std::set<std::string>& builtInNeverFreeze();
  static const std::set<std::string>& notMenuBarApps();

  SettingsManager();
  ~SettingsManager();
  SettingsManager(const SettingsManager&) = delete;
  SettingsManager& operator=(const SettingsManager&) = delete;

  // The program's single store, created (and migrated) on first use. [main]
  static SettingsManager& shared();

  // The user defaults of the application's domain; some pages read and write keys here directly.
  plat::Defaults& defaults() const;
  // A stored boolean as every getter reads one: a bool; a number, true when it is not zero; the
  // texts "true"/"false" and "YES"/"NO" in any case, "1" and "0" (the command line's "-key 1" is
  // an integer in the defaults, "-key true" a text). Anything else, and an absent key, reads as
  // none.
  static std::optional<bool> boolValue(const Value& v);
  std::optional<bool> storedBool(std::string_view key) const;

  // ---- Menu bar ----
  bool showMenuBarItem() const;  // "showMenuBarItem", default true
  bool showWorkspaceNameInMenuBar() const;
  void setShowWorkspaceNameInMenuBar(bool on);  // posts menuBarLookChanged
  bool coloredMenuBarIcon() const;
  void setColoredMenuBarIcon(bool on);  // posts menuBarLookChanged

  // ---- Workspaces ----
  bool perDisplaySwitching() const;
  // Writes and tells the workspace manager only when the value changes.
  void setPerDisplaySwitching(bool on);
  bool hasSeenWelcome() const;
  // "pinnedBundleIDs", or the built-in list when absent.
  std::vector<std::string> pinnedBundleIDs() const;
  // Whether the application is in that list: the one test every subsystem asks.
  bool isPinned(std::string_view bundleID) const;
  // Writes "pinnedBundleIDs" as given; posts nothing.
  void writePinned(const std::vector<std::string>& pinned);
  // "appWorkspaceRulesV1": bundle identifier → workspace UUID string.
  std::map<std::string, std::string> appWorkspaceRules() const;
  std::optional<Uuid> appWorkspace(const std::string& bundleID) const;
  // Bundle identifiers ruled into the workspace, sorted.
  std::vector<std::string> apps(const Uuid& workspace) const;
  void dropAppRules(const Uuid& workspace);
  bool deleteClosesWindows() const;

  // ---- Pies and their keys ----
  bool cmdTabAppPie() const;
  // What the hotkeys need of the stored settings: the bindings, the further workspace pie keys,
  // the pie keys, the switcher keys that are on and the hyper digits.
  hotkeys::Config hotkeyConfig() const;
  // Writes, pushes the hotkeys' configuration, asks for refreshSolo, posts shortcutsChanged.
  void setCmdTabAppPie(bool on);
  bool windowPieSwitcher() const;
  // Writes, pushes the hotkeys' configuration, posts shortcutsChanged.
  void setWindowPieSwitcher(bool on);
  // windowPie sets windowPieSwitcher, appPie sets cmdTabAppPie; other actions nothing.
  void setSwitcher(bool on, HotkeyAction action);
  // Every key that opens that pie: the switcher key when on, then the action's own shortcut.
  std::vector<Shortcut> openKeys(HotkeyAction action) const;
  bool hyperNumbers() const;
  double cmdTabPieDelay() const;  // 0 … 0.3, default 0.08
  double windowPieDelay() const;  // 0 … 0.3, default 0.08
  double pieMenuScale() const;    // default 1.1
  bool pieMenuAnimations() const;
  double pieReach() const;          // default 400; a stored negative number is unlimited (infinity)
  void setPieReach(double points);  // infinity stores the integer −1
  std::vector<std::string> pieTipsDismissed() const;
  void dismissPieTip(const std::string& key);

  // ---- Dodar Idovav ----
  bool smartFreezeEnabled() const;
  void setSmartFreezeEnabled(bool on);  // posts smartFreezeSettingsChanged
  std::map<std::string, std::string> freezeModes() const;
  void setFreezeModes(const std::map<std::string, std::string>& modes);  // posts the same
  FreezeMode freezeMode(const std::string& bundleID) const;
  void setFreezeMode(FreezeMode mode, const std::string& bundleID);

  // ---- Swipe, sounds, haptics ----
  bool swipeEnabled() const;
  int swipeFingers() const;     // 3, 4 or 0 (automatic)
  void setSwipeFingers(int n);  // stores 3, 4 or 0; posts swipeSettingsChanged
  FingerRange resolvedSwipeFingers() const;
  bool haptics() const;
  double soundVolume() const;  // default 0.5

  // ---- Launch at login ----
  // Once per installation, while the tour has not been seen: registers the login item.
  void turnOnLaunchAtLoginOnFirstRun();
  void setLaunchAtLogin(bool on);  // errors are dropped

  // ---- What macOS stores ----
  // macOS's next-window shortcut (symbolic hot key 27), ⌘` when unset.
  static Shortcut readMacWindowKey();
  // A trackpad gesture flag, from the built-in then the Bluetooth trackpad's domain.
  static bool macTrackpadFlag(std::string_view key);
  // The next-window key as read at creation or by the last refresh.
  const Shortcut& windowSwitcherKey() const { return windowSwitcherKey_; }

  // ---- Shortcuts and pie keys ----
  // The action's shortcut, absent when it is off.
  std::optional<Shortcut> shortcut(HotkeyAction action) const;
  // Every action that is on.
  std::map<HotkeyAction, Shortcut> shortcuts() const;
  // One action's shortcut: absent = back to the default, [] = off, [key, flags] = that key.
  void store(const std::optional<std::vector<int64_t>>& keys, HotkeyAction action);
  // The workspace pie's further keys (at most two).
  std::vector<Shortcut> moreWorkspacePieKeys() const;
  // All keys that open the workspace pie, its own shortcut first.
  void setWorkspacePieKeys(const std::vector<Shortcut>& keys);
  // Why a recorded key cannot be used for the action, or absent. `workspaceSlot`: the workspace
  // pie key being re-recorded.
  std::optional<std::string> refusal(int64_t key, uint64_t mods, HotkeyAction action,
                                     std::optional<int> workspaceSlot) const;
  const PieKeyMap& pieKeyMap() const;
  void savePieKeys(const PieKeyMap& map, PieCommand changed);
  // The caps of the command's first binding, joined; absent when it has none.
  std::optional<std::string> pieKeyName(PieCommand command) const;
  // The keys that open pies, which a pie key may not reuse.
  std::vector<PieKeyBinding> pieShortcutKeys() const;
  // The keys of the action that another program holds (the window manager's own keys), so that
  // they stay with it: the settings show them as taken. The workspace-number shortcut lists each
  // digit taken; the workspace pie's further keys count as its own.
  std::vector<Shortcut> takenKeys(HotkeyAction action) const;
  // Re-reads macOS's next-window key; pushes and posts only when it changed.
  void refreshWindowSwitcherKey();

  // ---- Menu-bar applications (learnt by MenuBarApps) ----
  const std::set<std::string>& menuBarBundleIDs() const;
  const std::set<std::string>& menuBarUnpinned() const;
  // Replaces the menu-bar applications and writes "menuBarAppsV1".
  void setMenuBarBundleIDs(std::set<std::string> ids);
  // The user's pin toggle, before it changes "pinnedBundleIDs".
  void notePinChange(const std::string& bundleID, bool pinned);
  // One of the two stored lists without the applications that are never menu-bar ones.
  std::vector<std::string> cleanedMenuBarList(std::string_view key) const;

 private:
  // ---- Readers ----
  bool boolDefaultTrue(std::string_view key) const;
  double pieDelay(std::string_view key) const;
  // Pushes the hotkeys' whole configuration into the hotkey manager, in one write under its lock.
  void pushHotkeys() const;

  // ---- Migrations at start-up ----
  void migrate();

  Shortcut windowSwitcherKey_;
  mutable std::optional<std::set<std::string>> menuBarBundleIDs_, menuBarUnpinned_;
  mutable std::optional<PieKeyMap> pieKeyMap_;
};

// The raw value of a freeze mode ("smart", "always", "never"), and the mode of a raw value (absent
// for any other text).
std::string_view rawValue(SettingsManager::FreezeMode mode);
std::optional<SettingsManager::FreezeMode> freezeMode(std::string_view raw);

}  // namespace vemble
