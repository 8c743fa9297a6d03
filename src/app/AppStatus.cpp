// AppDelegate: the status item, the status menu, the main menu and their actions.
#include "app/AppDelegate.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "onboarding/Onboarding.h"
#include "platform/Accessibility.h"
#include "platform/Alerts.h"
#include "platform/Apps.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/StatusItem.h"
#include "platform/UrlHandoff.h"
#include "services/FeedbackWindowController.h"
#include "services/Updates.h"
#include "settings/SettingsWindowController.h"
#include "store/SettingsManager.h"
#include "store/Shortcut.h"
#include "store/Site.h"
#include "tracking/WindowTracker.h"
#include "ui/StatusArt.h"
#include "ui/StatusLook.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// Opaque, in alpha, red, green, blue order; it colours the titles of warning entries.
constexpr uint32_t kSystemOrange = 0xFFFF9500;

// The pixel scale of pictures: the main screen's backing scale, 2 without a main screen.
double pictureScale() {
  plat::Screens& screens = plat::screens();
  auto index = screens.mainScreen();
  std::vector<plat::ScreenInfo> all = screens.screens();
  // The index and the list come from two separate calls, so the index is checked against the list
  // before it is used.
  if (!index || *index >= all.size()) return 2.0;
  return all[*index].backingScale;
}

plat::Image artImage(const StatusLook::Art& art) {
  plat::Image image;
  // The tag names the picture for whoever reads it; the view draws it.
  image.tag = art.tag();
  image.view = ui::StatusArt::view(art);
  image.scale = pictureScale();
  // Art is square, so one side gives both dimensions. Rounding matters at fractional scales: a
  // side of 17 at scale 1.5 is 25.5 and becomes 26 pixels.
  image.pixelWidth = image.pixelHeight = static_cast<int>(std::lround(art.side() * image.scale));
  return image;
}

// The workspaces as the button's look or the menu lists them.
template <class Row>
std::vector<Row> workspaceRows(const WorkspaceManager& wm) {
  std::vector<Row> rows;
  // Rows are filled by position, so any Row type must begin with id, name and colour index in this
  // order. The manager's order of workspaces is kept.
  for (const Workspace& w : wm.workspaces()) rows.push_back({w.id, w.name, w.colorIndex});
  return rows;
}

// Turns one entry of the menu core into a platform item, submenus included. A badge takes
// precedence over the warning colour, and an entry with neither keeps its plain title without
// attributed text.
plat::MenuItem menuItemOf(const StatusMenu::Entry& e) {
  plat::MenuItem item;
  item.separator = e.separator;
  item.title = e.title;
  item.action = e.action;
  item.represented = e.represented;
  item.keyEquivalent = e.key;
  // Without a key the mask is cleared, so an item never carries modifiers alone.
  item.modifierMask = e.key.empty() ? 0 : e.modifiers;
  item.keyText = e.keyText;
  item.checked = e.checked;
  item.enabled = e.enabled;
  if (e.badge) {
    // The badge before two blanks and the name; the menu centres it on the capital letters.
    plat::AttributedText t;
    t.text = "  " + e.title;
    if (auto badge =
            AppDelegate::badgeImage(e.badge->number, e.badge->colorIndex, e.badge->current, true))
      t.leadingImage = *badge;
    item.attributed = t;
  } else if (e.warning) {
    plat::AttributedText t;
    t.text = e.title;
    t.argb = kSystemOrange;
    item.attributed = t;
  }
  // The recursion ends at entries whose submenu is empty.
  for (const StatusMenu::Entry& sub : e.submenu) item.submenu.push_back(menuItemOf(sub));
  return item;
}

plat::MenuModel modelOf(const std::vector<StatusMenu::Entry>& entries) {
  plat::MenuModel model;
  for (const StatusMenu::Entry& e : entries) model.items.push_back(menuItemOf(e));
  return model;
}

// Answers the active workspace only if the manager still lists it. An identifier without a listed
// workspace counts as none, which keeps toggleAppRule from tying an application to it.
std::optional<Uuid> activeListed(const WorkspaceManager& wm) {
  const auto& active = wm.activeWorkspaceID();
  if (!active) return std::nullopt;
  for (const Workspace& w : wm.workspaces())
    if (w.id == *active) return w.id;
  return std::nullopt;
}

}  // namespace

plat::Image AppDelegate::statusGlyph(std::optional<int64_t> number) {
  return artImage(StatusLook::Art::glyph(number));
}

// The appearance is read on each call and drawn into the picture, so a badge made earlier doesn't
// follow a later change between light and dark until it is made again.
std::optional<plat::Image> AppDelegate::badgeImage(int64_t number, int64_t colorIndex, bool current,
                                                   bool ringRoom) {
  bool dark = plat::apps().self().darkAppearance();
  return artImage(StatusLook::Art::badge(number, colorIndex, current, ringRoom, dark));
}

void AppDelegate::setupStatusItem() {
  // Set first, because refreshMenu, setUpdateDot and the click handler do nothing while it is
  // false.
  statusItem_ = true;
  plat::StatusItem& item = plat::statusItem();
  item.setToolTip("Vemble");
  std::weak_ptr<bool> alive = alive_;
  observers_.push_back(item.onClick([this, alive] {
    if (alive.lock()) statusItemClicked();
  }));
  // The tracker's check mark at start redraws the item through this.
  WindowTracker::shared().refreshMenu = [this, alive] {
    if (alive.lock()) refreshMenu();
  };
  // The look is drawn before the visibility is applied, so the item has its picture and title by
  // the time it is shown. Visibility is a separate matter: a hidden item still counts as set up
  // and keeps being refreshed.
  refreshMenu();
  item.setVisible(SettingsManager::shared().showMenuBarItem());
}

void AppDelegate::applyMenuBarVisibility() {
  if (!statusItem_) return;
  plat::statusItem().setVisible(SettingsManager::shared().showMenuBarItem());
}

void AppDelegate::statusItemClicked() {
  if (!statusItem_) return;
  // Built anew for each click, so nothing has to keep a stored menu up to date. If the menu closes
  // without a choice, nothing runs.
  plat::MenuModel menu = buildMenu();
  // Returns when the menu closes; the chosen item acts afterwards.
  if (auto choice = plat::statusItem().popUp(menu)) perform(*choice);
}

// Collects a snapshot of settings, workspaces, trust and the front application, and leaves the
// decision about which items appear to StatusMenu::statusMenu. Anything the menu should depend on
// therefore has to be passed in through the inputs.
plat::MenuModel AppDelegate::buildMenu() {
  SettingsManager& settings = SettingsManager::shared();
  StatusMenu::Inputs in;
  in.pendingVersion = Updates::shared().pendingVersion();
  in.trusted = plat::accessibility().processTrusted();
  in.workspaces = workspaceRows<StatusMenu::WorkspaceRow>(workspaceManager_);
  in.active = workspaceManager_.activeWorkspaceID();
  if (auto number = settings.shortcut(HotkeyAction::workspaceNumber))
    in.workspaceNumber = std::pair<int64_t, uint64_t>{number->key, number->mods};
  // Only the keys for 1 to 9 are collected; the key for 0 is left out.
  for (const auto& [code, digit] : Shortcut::digitKeys())
    if (digit >= 1 && digit <= 9) in.digitKeys.insert(code);
  if (auto front = plat::apps().frontmost()) {
    in.front =
        StatusMenu::FrontApp{front->bundleID, front->name, front->policy == plat::Policy::Regular};
    // Rules are stored by bundle identifier, so a front application without one has no rule to
    // look up.
    if (front->bundleID) in.frontRule = settings.appWorkspace(*front->bundleID);
  }
  in.ignoredBundleIDs = WorkspaceManager::ignoredBundleIDs();
  in.menuBarBundleIDs = settings.menuBarBundleIDs();
  in.pinned = settings.pinnedBundleIDs();
  in.selfBundleID = plat::apps().self().bundleID();
  in.updaterCanCheck = Updates::shared().canCheckForUpdates();
  in.dark = plat::apps().self().darkAppearance();
  return modelOf(StatusMenu::statusMenu(in));
}

plat::MenuModel AppDelegate::mainMenu() {
  return modelOf(StatusMenu::mainMenu());
}

// perform asks this too before it acts, so a menu and its actions follow the same rule.
bool AppDelegate::validateMenuItem(const std::string& action) const {
  return StatusMenu::validate(action, Updates::shared().canCheckForUpdates());
}

// Redraws the whole button from current state, so callers needn't say what changed and may call it
// repeatedly. It does not touch the item's visibility.
void AppDelegate::refreshMenu() {
  if (!statusItem_) return;
  plat::StatusItem& item = plat::statusItem();
  if (!plat::accessibility().processTrusted()) {
    // The warning look of the Accessibility check stays.
    updateDot_.reset();
    // Together with the cleared serial this also cancels a dot that is still waiting to be placed:
    // placeUpdateDot finds no matching serial and returns.
    item.setDot(std::nullopt);
    return;
  }
  SettingsManager& settings = SettingsManager::shared();
  // A missing key and a value that can't be read as a boolean both count as off.
  auto flag = [&](const char* key) {
    auto v = settings.defaults().get(key);
    return v && asBool(*v).value_or(false);
  };
  StatusLook::ButtonInputs in;
  in.workspaces = workspaceRows<StatusLook::WorkspaceRow>(workspaceManager_);
  in.active = workspaceManager_.activeWorkspaceID();
  in.colored = flag("coloredMenuBarIcon");
  in.showName = flag("showWorkspaceNameInMenuBar");
  if (auto pie = settings.shortcut(HotkeyAction::workspacePie)) in.pieKeycaps = pie->keycaps(false);
  in.pendingVersion = Updates::shared().pendingVersion();
  in.dark = plat::apps().self().darkAppearance();
  StatusLook::Button look = StatusLook::button(in);

  // Only badge art goes through badgeImage, and it must carry a number, which is read without a
  // check. Other art, or a badge that yields no picture, falls back to the glyph.
  const StatusLook::Art& art = look.image;
  std::optional<plat::Image> image =
      art.kind == StatusLook::Art::Kind::badge
          ? badgeImage(*art.number, art.colorIndex, art.current, art.ringRoom)
          : std::nullopt;
  if (image)
    item.setImage(*image, false);
  else
    item.setImage(statusGlyph(art.number), true);
  plat::AttributedText title;
  title.text = look.title;
  title.menuBarFont = true;
  item.setTitle(title);
  item.setImagePosition(look.imageOnly ? plat::ImagePosition::ImageOnly
                                       : plat::ImagePosition::Leading);
  item.setToolTip(look.toolTip);
  item.setAccessibilityLabel(look.accessibilityLabel);
  // Comes last because the dot's place is taken from the image's rectangle, which the image, title
  // and position set above can all move.
  setUpdateDot(look.dot);
}

void AppDelegate::setUpdateDot(bool show) {
  if (!statusItem_) return;
  if (!show) {
    updateDot_.reset();
    plat::statusItem().setDot(std::nullopt);
    return;
  }
  // A dot that stays shown keeps its serial, and one shown again after being hidden gets a new
  // one. Show, hide, show gives serials 1 and 2, so a placement still queued for 1 does nothing
  // and only the one for 2 draws.
  if (!updateDot_) updateDot_ = ++dotSerial_;
  // Placed once the button has laid its image out, unless the dot went or was replaced.
  std::weak_ptr<bool> alive = alive_;
  int serial = *updateDot_;
  plat::mainLoop().post(
      [this, alive, serial] {
        if (alive.lock()) placeUpdateDot(serial);
      },
      "place update dot");
}

void AppDelegate::placeUpdateDot(int serial) {
  if (!statusItem_ || updateDot_ != serial) return;
  auto rect = plat::statusItem().imageRectInButton();
  // Without a rectangle this attempt is dropped; the next refreshMenu that wants the dot queues
  // another.
  if (!rect) return;
  // The dot sits at the image's corner. For an image of 18 by 18 at (4, 2), maxX is 22 and maxY is
  // 20, so the dot spans 18.5 to 23.5 across and 14.5 to 19.5 down.
  plat::statusItem().setDot(Rect{rect->maxX() - 3.5, rect->maxY() - 5.5, 5, 5});
}

std::optional<ScreenPoint> AppDelegate::statusGlyphCenter() {
  if (!statusItem_) return std::nullopt;
  plat::StatusItem& item = plat::statusItem();
  auto frame = item.buttonWindowFrame();
  if (!frame) return std::nullopt;
  // With a title the image is off the window's centre, so its own rectangle is used and its
  // vertical axis flipped. A frame at (1000, 875) with height 25 and an image centre of (13, 12)
  // gives (1013, 888). Without a title, or without a rectangle, the window's centre is the answer.
  if (!item.title().text.empty()) {
    if (auto r = item.imageRectInButton()) {
      // The image rectangle is in the button's top-left space; the window frame in screen space.
      return ScreenPoint{frame->x + r->midX(), frame->y + frame->h - r->midY()};
    }
  }
  return ScreenPoint{frame->x + frame->w / 2, frame->y + frame->h / 2};
}

void AppDelegate::perform(const plat::MenuChoice& choice) {
  const std::string& a = choice.action;
  // Validated again here because the state may have changed while the menu was open. An action
  // name that matches no branch below does nothing.
  if (!validateMenuItem(a)) return;
  if (a == "switchWorkspace:")
    switchWorkspace(choice.represented);
  else if (a == "newWorkspace")
    newWorkspace();
  else if (a == "togglePinned:")
    togglePinned(choice.represented);
  else if (a == "toggleAppRule:")
    toggleAppRule(choice.represented);
  else if (a == "openAXSettings")
    openAXSettings();
  else if (a == "openWorkspaceSettings")
    openWorkspaceSettings();
  else if (a == "openAboutFromMenu")
    openAboutFromMenu();
  else if (a == "openSettings")
    openSettings();
  else if (a == "openSettingsFromMenu")
    openSettingsFromMenu();
  else if (a == "checkForUpdates")
    checkForUpdates();
  else if (a == "sendFeedback")
    sendFeedback();
  else if (a == "openGuide")
    openGuide();
  else if (a == "terminate:")
    terminate();
}

void AppDelegate::switchWorkspace(const std::variant<std::monostate, Uuid, std::string>& r) {
  // The menu carries its payload as a variant; anything but a workspace identifier is ignored.
  const Uuid* id = std::get_if<Uuid>(&r);
  if (!id) return;
  workspaceManager_.switchToWorkspace(*id, true, std::nullopt);
  refreshMenu();
}

void AppDelegate::newWorkspace() {
  plat::AlertSpec ask;
  ask.message = "New Workspace";
  ask.info = "Enter a name:";
  ask.buttons = {{"Create", plat::AlertButton::Role::Default}, {"Cancel"}};
  ask.accessory =
      plat::TextFieldSpec{workspaceManager_.nextNewWorkspaceName(), "Workspace name", {240, 24}};
  plat::AlertResult answer = plat::alerts().runModal(ask);
  // Index 0 is Create, the first button listed above, so the order of the buttons matters here.
  if (answer.button != 0) return;
  // Trimming works on whole code points, and only spaces and tabs at the ends are removed. A tab,
  // a space, "Work" and a space make seven code points; b stops at 2 and e at 6, which leaves
  // "Work". A name of blanks alone ends up empty and creates nothing.
  std::u32string u = text::toUtf32(answer.text);
  size_t b = 0, e = u.size();
  auto blank = [](char32_t c) { return c == U' ' || c == U'\t'; };
  while (b < e && blank(u[b])) ++b;
  while (e > b && blank(u[e - 1])) --e;
  std::string name = text::fromUtf32(std::u32string_view(u).substr(b, e - b));
  if (name.empty()) return;
  // Checked after trimming, so added blanks can't hide a duplicate. The typed name isn't kept:
  // after the alert the user has to choose the menu item again.
  if (workspaceManager_.isDuplicateName(name, std::nullopt)) {
    plat::AlertSpec dup;
    dup.message = "Duplicate Name";
    dup.info = "A workspace named \"" + name + "\" already exists.";
    dup.buttons = {{"OK", plat::AlertButton::Role::Default}};
    plat::alerts().runModal(dup);
    return;
  }
  Workspace created = workspaceManager_.createWorkspace(name);
  workspaceManager_.switchToWorkspace(created.id, true, std::nullopt);
  refreshMenu();
}

void AppDelegate::togglePinned(const std::variant<std::monostate, Uuid, std::string>& r) {
  const std::string* id = std::get_if<std::string>(&r);
  if (!id) return;
  auto pinned = SettingsManager::shared().pinnedBundleIDs();
  // The new state is the opposite of what the settings say now, not of the check mark drawn when
  // the menu opened.
  bool on = std::find(pinned.begin(), pinned.end(), *id) != pinned.end();
  workspaceManager_.setPinned(*id, !on);
}

void AppDelegate::toggleAppRule(const std::variant<std::monostate, Uuid, std::string>& r) {
  const std::string* id = std::get_if<std::string>(&r);
  if (!id) return;
  auto active = activeListed(workspaceManager_);
  if (!active) return;
  // Choosing the item removes the rule if it already points at the active workspace, and otherwise
  // points it there. With a rule for A while B is active, the first choice changes it to B and a
  // second one clears it. An application without a rule gets one.
  std::optional<Uuid> rule = SettingsManager::shared().appWorkspace(*id) == active
                                 ? std::nullopt
                                 : std::optional<Uuid>(*active);
  workspaceManager_.setAppWorkspace(*id, rule);
  refreshMenu();
}

void AppDelegate::openAXSettings() {
  // Goes to the permission step of the onboarding rather than straight to the system's settings.
  Onboarding::shared().start(Onboarding::Step::permission, true);
}

void AppDelegate::openWorkspaceSettings() {
  SettingsWindowController::shared().showSettings(SettingsPane::workspaces);
}

void AppDelegate::openAboutFromMenu() {
  SettingsWindowController::shared().showSettings(SettingsPane::about);
}

void AppDelegate::openSettings() {
  SettingsWindowController::shared().showSettings(std::nullopt);
}

void AppDelegate::openSettingsFromMenu() {
  SettingsWindowController::shared().showSettings(std::nullopt);
}

void AppDelegate::checkForUpdates() {
  Updates::shared().checkNow(true);
}

void AppDelegate::sendFeedback() {
  FeedbackWindowController::shared().show();
}

void AppDelegate::openGuide() {
  // The path is appended as it stands, so the base URL has to bring its own trailing slash.
  plat::launchServices().openURL(siteBaseURL() + "guide/");
}

}  // namespace vemble
