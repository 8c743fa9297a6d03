// The General page: login, the tray icon, per-display switching, the swipe, links, the covers and
// the Accessibility status, each read from the service that owns it and written back at once.

#include <optional>

#include "covers/ParkCover.h"
#include "input/Gestures.h"
#include "input/core/SwipeRecognizer.h"
#include "platform/Accessibility.h"
#include "platform/LoginItems.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/UrlHandoff.h"
#include "services/LinkRouter.h"
#include "settings/PageModels.h"
#include "settings/Pages.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {

using plat::FormEvent;
using plat::FormNode;
using Style = FormNode::Style;

constexpr const char* kTrackpadSettings =
    "x-apple.systempreferences:com.apple.Trackpad-Settings.extension";
constexpr const char* kAccessibilitySettings =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

bool loginEnabled() {
  return plat::loginItems().status() == plat::LoginItems::Status::Enabled;
}

// A key that is missing, or whose value can't be read as a boolean, counts as off.
bool storedBool(const char* key) {
  auto v = SettingsManager::shared().defaults().get(key);
  return v && asBool(*v).value_or(false);
}

std::string words(PageModels::Fingers f) {
  return SwipeRecognizer::describe({f.lower, f.upper});
}

// The finger count macOS itself would use, worked out from its trackpad flags. It is shown beside
// “Same as macOS” and takes effect on this page while no count is chosen.
PageModels::Fingers automaticFingers() {
  return PageModels::macFingers(
      SettingsManager::macTrackpadFlag("TrackpadThreeFingerHorizSwipeGesture"),
      SettingsManager::macTrackpadFlag("TrackpadFourFingerHorizSwipeGesture"),
      SettingsManager::macTrackpadFlag("TrackpadThreeFingerDrag"));
}

// The controls are drawn from f_, a snapshot of values owned by several services. refresh() renews
// much of it on each appearance, poll() follows the two values that change outside the page, and
// act() writes a user's change to both the snapshot and its owner.
class GeneralPage final : public SettingsPage {
 public:
  // The snapshot is filled here so that body() has real values even before appeared() runs. The
  // per-display and cover switches are read only here; afterwards they change through act() alone.
  explicit GeneralPage(std::function<void()> redraw) : SettingsPage(std::move(redraw)) {
    SettingsManager& s = SettingsManager::shared();
    f_.launchAtLogin = loginEnabled();
    f_.showMenuBar = s.showMenuBarItem();
    f_.menuBarName = storedBool("showWorkspaceNameInMenuBar");
    f_.menuBarColor = storedBool("coloredMenuBarIcon");
    f_.swipe = s.swipeEnabled();
    f_.perDisplay = storedBool("perDisplaySwitching");
    f_.swipeFingers = s.swipeFingers();
    f_.macFingers = automaticFingers();
    f_.dragOn = SettingsManager::macTrackpadFlag("TrackpadThreeFingerDrag");
    f_.spacesPaused = Gestures::spacesSwipePausedCount();
    f_.trusted = plat::accessibility().processTrusted();
    f_.linksOn = LinkRouter::isOn();
    f_.linkBrowser = LinkRouter::browserID().value_or("");
    // The browser list is taken once per page object, so the picker's choices stay the same for as
    // long as the page lives.
    for (const LinkRouter::Browser& b : LinkRouter::browsers()) browsers_.push_back(b);
    f_.patchOn = ParkCover::enabled();
  }

  void appeared() override {
    refresh();
    // Changing the finger count or the swipe switch can change whether Spaces competes for the
    // gesture, so the warning's count is fetched again with each such notice.
    observe(std::string(SettingsManager::swipeSettingsChanged),
            [this] { set(f_.spacesPaused, Gestures::spacesSwipePausedCount()); });
    // The timer's closure holds a bare pointer to the page. The weak flag is checked on each tick,
    // so a tick that comes after the page is gone, or once the flag is false, does nothing.
    std::weak_ptr<bool> alive = this->alive();
    tokens_.push_back(plat::mainLoop().repeating(
        1.0, 0, plat::kCommonModes,
        [this, alive] {
          if (auto a = alive.lock(); a && *a) poll();
        },
        "general page poll"));
  }

  FormNode body() override;
  bool act(const FormEvent& e) override;

 private:
  // Plain values with defaults that stand only until the constructor has read the real ones. A
  // swipeFingers of 0 means that macOS's own count is followed, and an empty spacesPaused means
  // there is no conflict to warn about.
  struct Fields {
    bool launchAtLogin = false, showMenuBar = true, menuBarName = false, menuBarColor = false;
    bool swipe = true, perDisplay = false;
    int swipeFingers = 0;
    PageModels::Fingers macFingers;
    bool dragOn = false;
    std::optional<int> spacesPaused;
    bool trusted = false, linksOn = false;
    std::string linkBrowser;
    bool patchOn = false;
  };

  // Writes a field and redraws only when it changes.
  template <typename T>
  void set(T& field, const T& value) {
    // This comparison is what keeps the once-a-second poll from redrawing the page each time.
    if (field == value) return;
    field = value;
    redraw();
  }

  // Reads the values again that may have changed while the page was out of sight, then redraws
  // once for all of them instead of going through set() for each.
  void refresh() {
    SettingsManager& s = SettingsManager::shared();
    f_.launchAtLogin = loginEnabled();
    f_.showMenuBar = s.showMenuBarItem();
    f_.menuBarName = storedBool("showWorkspaceNameInMenuBar");
    f_.menuBarColor = storedBool("coloredMenuBarIcon");
    f_.swipe = s.swipeEnabled();
    f_.swipeFingers = s.swipeFingers();
    f_.macFingers = automaticFingers();
    f_.dragOn = SettingsManager::macTrackpadFlag("TrackpadThreeFingerDrag");
    f_.spacesPaused = Gestures::spacesSwipePausedCount();
    redraw();
    // The swipe re-reads its settings, and this page its Spaces count once more.
    plat::notes().post(std::string(SettingsManager::swipeSettingsChanged));
    set(f_.trusted, plat::accessibility().processTrusted());
  }

  void poll() {
    // Access is polled only until it is granted, so that the button turns into “Granted” soon
    // after the user returns from System Settings. Access withdrawn later shows up at the next
    // refresh().
    if (!f_.trusted) set(f_.trusted, plat::accessibility().processTrusted());
    // The router's state can change without this page. Here the field takes over the router's own
    // value, so setLinks() normally stops before calling the router again.
    setLinks(LinkRouter::isOn());
  }

  // The links toggle's field: whoever sets it, the change reaches the router only when they
  // disagree.
  void setLinks(bool on) {
    // This test ends the recursion through the callback below: once field and answer agree,
    // nothing more happens.
    if (f_.linksOn == on) return;
    // The field changes before the router has answered, so the toggle moves at once. Say the user
    // turns it on and the change is refused: the field is true, the callback brings false,
    // setLinks(false) puts the toggle back, and since the router is off as well it isn't asked a
    // second time.
    f_.linksOn = on;
    redraw();
    if (on == LinkRouter::isOn()) return;
    std::weak_ptr<bool> alive = this->alive();
    LinkRouter::setOn(on, [this, alive](bool now) {
      // The answer may come after the page has been closed, so the flag is tested before any
      // member is touched.
      if (auto a = alive.lock(); !a || !*a) return;
      // The browser is read again because the router may hold another choice once it has been
      // switched.
      f_.linkBrowser = LinkRouter::browserID().value_or("");
      setLinks(now);
      redraw();
    });
  }

  // The range of finger counts the swipe reacts to. A chosen 3 gives the range 3 to 3, while 0
  // falls back to the range derived from macOS's flags.
  PageModels::Fingers effective() const {
    return f_.swipeFingers ? PageModels::Fingers{f_.swipeFingers, f_.swipeFingers} : f_.macFingers;
  }

  Fields f_;
  std::vector<LinkRouter::Browser> browsers_;
};

FormNode GeneralPage::body() {
  using namespace form;
  FormNode page = column();
  // The first section: login and the tray icon.
  {
    FormNode name =
        toggle("general.menuBarName", "Show workspace name in the menu bar", f_.menuBarName);
    // Both options only change how the icon looks, so they are disabled while it is hidden; their
    // stored values remain.
    name.enabled = f_.showMenuBar;
    FormNode color = toggle("general.menuBarColor", "Colored menu bar icon", f_.menuBarColor);
    color.enabled = f_.showMenuBar;
    std::vector<FormNode> footer;
    if (!f_.showMenuBar)
      footer.push_back(
          label("To get back here, open Vemble again from Spotlight or the Applications folder.",
                Style::caption));
    page.children.push_back(
        form::section("",
                      {toggle("general.launchAtLogin", "Launch at login", f_.launchAtLogin),
                       toggle("general.showMenuBar", "Show menu bar icon", f_.showMenuBar),
                       std::move(name), std::move(color)},
                      std::move(footer)));
  }
  page.children.push_back(form::section(
      "Displays", {toggle("general.perDisplay", "Each display switches on its own", f_.perDisplay,
                          "Switch the display under the pointer, like Spaces with separate "
                          "displays. Off: all displays switch together.")}));
  // Trackpad.
  {
    // The picker works with text, so the number is turned into “0”, “3” or “4” here and back again
    // in act().
    FormNode fingers = picker(
        "general.fingers", "Fingers", std::to_string(f_.swipeFingers),
        {{"0", "Same as macOS (" + words(f_.macFingers) + ")"}, {"3", "Three"}, {"4", "Four"}});
    fingers.enabled = f_.swipe;
    const PageModels::Fingers range = effective();
    std::vector<FormNode> footer;
    footer.push_back(
        label("Swipe left or right with " + words(range) +
                  " fingers for the next or previous workspace. macOS's own “Swipe between "
                  "full-screen apps” reacts to the same swipe; turn it off in Trackpad settings, "
                  "under More Gestures.",
              Style::caption));
    // The warning needs the swipe to be on and a count to be present; with the swipe off there is
    // nothing for Spaces to compete with.
    if (f_.swipe && f_.spacesPaused)
      footer.push_back(label("You have " + std::to_string(*f_.spacesPaused) +
                                 " desktops, so this swipe moves between them. Use one desktop "
                                 "(Mission Control) or pick a different finger count.",
                             Style::warning));
    // True when three lies within the range. A range of 3 to 4 passes, since 3 <= 3 and 4 >= 3,
    // whereas 4 to 4 fails the first test and the note is left out.
    if (f_.dragOn && range.lower <= 3 && range.upper >= 3)
      footer.push_back(
          label("Three-finger drag is on in macOS, so three fingers would also drag windows.",
                Style::caption));
    footer.push_back(link("general.trackpadSettings", "Open Trackpad Settings…"));
    page.children.push_back(form::section(
        "Trackpad",
        {toggle("general.swipe", "Swipe between workspaces", f_.swipe), std::move(fingers)},
        std::move(footer)));
  }
  // Links.
  {
    std::vector<FormNode> rows = {
        toggle("general.links", "Open links in this workspace", f_.linksOn)};
    // The browser matters only while links are routed, so the picker's row exists only then. act()
    // keeps to the same rule.
    if (f_.linksOn) {
      std::vector<std::pair<std::string, std::string>> choices;
      for (const LinkRouter::Browser& b : browsers_) choices.emplace_back(b.id, b.name);
      rows.push_back(picker("general.browser", "Browser", f_.linkBrowser, choices));
    }
    page.children.push_back(form::section(
        "Links", std::move(rows),
        {label("A link you open from another app goes to your browser in the workspace you're "
               "in: a new tab in its window here, or a new window here. Vemble becomes your "
               "default browser and passes every link on; macOS asks you to confirm.",
               Style::caption)}));
  }
  // Wallpaper.
  {
    std::vector<FormNode> footer;
    footer.push_back(
        label("Vemble hides other workspaces' windows by moving them to the bottom-right corner "
              "of your screen. macOS won't let a window leave the screen completely, so each one "
              "leaves a thin edge there. This works around that by covering the edges with a "
              "matching piece of your wallpaper.",
              Style::caption));
    page.children.push_back(form::section(
        "Wallpaper",
        {toggle("general.covers", "Cover the edges of tucked-away windows", f_.patchOn)},
        std::move(footer)));
  }
  // Permissions.
  {
    FormNode status = row({label("Accessibility"), stretch()});
    // Once access is granted there is nothing left to do here, so the button gives way to a plain
    // status label.
    if (f_.trusted) {
      FormNode granted = label("Granted", Style::granted);
      granted.symbol = "checkmark.circle.fill";
      status.children.push_back(std::move(granted));
    } else {
      status.children.push_back(button("general.accessibility", "Open System Settings…"));
    }
    page.children.push_back(
        form::section("Permissions", {std::move(status)},
                      {label("Vemble needs Accessibility access to see, show and hide windows.",
                             Style::caption)}));
  }
  return page;
}

// Returns whether the event belonged to this page. Branches that change a value fall through to
// the shared redraw at the end; those that merely open System Settings return early, since nothing
// on the page has changed.
bool GeneralPage::act(const FormEvent& e) {
  SettingsManager& s = SettingsManager::shared();
  const bool on = e.value != 0;
  if (e.id == "general.launchAtLogin") {
    f_.launchAtLogin = on;
    s.setLaunchAtLogin(on);
  } else if (e.id == "general.showMenuBar") {
    f_.showMenuBar = on;
    // The value is written straight to the defaults here, so the notice has to be posted by hand
    // afterwards. Posting it first would let a listener read the old value.
    s.defaults().set("showMenuBarItem", on);
    plat::notes().post(std::string(SettingsManager::menuBarItemVisibilityChanged));
  } else if (e.id == "general.menuBarName") {
    f_.menuBarName = on;
    s.setShowWorkspaceNameInMenuBar(on);
  } else if (e.id == "general.menuBarColor") {
    f_.menuBarColor = on;
    s.setColoredMenuBarIcon(on);
  } else if (e.id == "general.perDisplay") {
    f_.perDisplay = on;
    s.setPerDisplaySwitching(on);
  } else if (e.id == "general.swipe") {
    f_.swipe = on;
    s.defaults().set("swipeEnabled", on);
    plat::notes().post(std::string(SettingsManager::swipeSettingsChanged));
  } else if (e.id == "general.fingers") {
    // Any text other than “3” or “4” becomes 0, which means following macOS.
    const int n = e.text == "3" ? 3 : e.text == "4" ? 4 : 0;
    f_.swipeFingers = n;
    s.setSwipeFingers(n);
  } else if (e.id == "general.trackpadSettings") {
    plat::launchServices().openURL(kTrackpadSettings);
    return true;
  } else if (e.id == "general.links") {
    setLinks(on);
  } else if (e.id == "general.browser") {
    // A choice that arrives after links were turned off is taken as handled but not stored.
    if (!f_.linksOn) return true;
    f_.linkBrowser = e.text;
    s.defaults().set(LinkRouter::kLinkBrowserKey, e.text);
  } else if (e.id == "general.covers") {
    f_.patchOn = on;
    ParkCover::setEnabled(on);
  } else if (e.id == "general.accessibility") {
    plat::launchServices().openURL(kAccessibilitySettings);
    return true;
  } else {
    // An unknown id is handed back as not handled, without a redraw.
    return false;
  }
  redraw();
  return true;
}

}  // namespace

std::unique_ptr<SettingsPage> makeGeneralPage(std::function<void()> redraw) {
  return std::make_unique<GeneralPage>(std::move(redraw));
}

}  // namespace vemble
