/*
 * Answers questions about other applications' windows, sorts them into trackable and other ones,
 * and closes or focuses them. The readers of one field each fetch a fresh description through
 * describeOne, so two calls in a row may see different moments. Listing runs from axWindowList to
 * classifyWindows, which joins what Accessibility tells of a window with the window server's
 * description by window number. trackableDescribed gives the verdict for single windows and lists
 * alike. The two activation functions first check through resolved that the private calls exist,
 * then look the process up, then bring it to the front.
 */
#include "windows/WindowHelpers.h"

#include <map>

#include "base/Value.h"
#include "platform/Apps.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/Sync.h"

namespace vemble {

namespace {

plat::WindowServer& ws() {
  return plat::windowServer();
}
plat::Accessibility& ax() {
  return plat::accessibility();
}

// The private front-process entry points as one function found them on its first call: each is
// looked up once per run and a missing one stays missing. One set per function, kept with the
// program's other singletons so that a fresh program looks them up afresh.
struct PrivateCalls {
  plat::Once once;
  bool psn = false, setFront = false, post = false;
};
// Two distinct types, so that each function gets its own set. With one shared set, a first call
// from activateWithoutRaising, which passes false for `withPost`, would leave `post` false for the
// whole run and focusDesktop would then refuse.
struct ActivateCalls : PrivateCalls {};
struct FocusDesktopCalls : PrivateCalls {};

// Every caller runs on the main thread, where the registry is created and read.
template <class Calls>
Calls& resolved(bool withPost) {
  Calls& c = plat::services().get<Calls>();
  c.once.call([&c, withPost] {
    plat::FrontProcess& f = plat::frontProcess();
    c.psn = f.hasPsnLookup();
    c.setFront = f.hasSetFront();
    // False also when the caller did not ask for it, so it does not by itself mean that the entry
    // point is missing.
    c.post = withPost && f.hasPostRecord();
  });
  return c;
}

// A failed request and an empty answer both come out as absent, so callers cannot tell a window
// that is gone from a server that did not answer.
std::optional<plat::WinDesc> describeOne(WindowID wid) {
  WindowID ids[] = {wid};
  auto d = ws().describe(ids);
  if (!d || d->empty()) return std::nullopt;
  return d->front();
}

}  // namespace

// ---- Window server ----

std::optional<plat::WinDesc> windowDescription(WindowID wid) {
  return describeOne(wid);
}

std::optional<Pid> windowOwnerPID(WindowID wid) {
  auto d = describeOne(wid);
  return d ? d->owner : std::nullopt;
}

std::optional<Rect> windowBounds(WindowID wid) {
  auto d = describeOne(wid);
  return d ? d->bounds : std::nullopt;
}

std::optional<int64_t> windowLayer(WindowID wid) {
  auto d = describeOne(wid);
  return d ? d->layer : std::nullopt;
}

bool windowIsOnScreen(WindowID wid) {
  auto d = describeOne(wid);
  return d && d->onScreen.value_or(false);
}

std::unordered_map<WindowID, FrameAndOwner> windowBoundsAndOwners(std::span<const WindowID> ids) {
  std::unordered_map<WindowID, FrameAndOwner> out;
  if (ids.empty()) return out;
  auto list = ws().describe(ids);
  if (!list) return out;
  for (const auto& d : *list) {
    // An entry lacking one of the three is dropped, not filled with zeros, so the map may hold
    // fewer windows than were asked for.
    if (!d.number || !d.owner || !d.bounds) continue;
    out[*d.number] = FrameAndOwner{*d.bounds, *d.owner};
  }
  return out;
}

std::vector<Rect> displayBounds() {
  std::vector<Rect> out;
  auto displays = plat::screens().activeDisplays();
  if (!displays) return out;
  for (const auto& d : *displays) out.push_back(d.bounds);
  return out;
}

std::vector<SpaceID> windowSpaces(WindowID wid) {
  return ws().spaces(wid, 7);
}

std::optional<SpaceID> activeSpace() {
  return ws().activeSpace();
}

bool screenIsLocked() {
  auto dict = ws().sessionDictionary();
  if (!dict) return false;
  // A missing key or a value that does not read as a Boolean counts as unlocked, as an unreadable
  // session does above; false is no proof that the screen is unlocked.
  const Value* v = dict->find("CGSSessionScreenIsLocked");
  return v && asBool(*v).value_or(false);
}

// ---- Accessibility ----

std::optional<std::string> axString(const plat::AXElement& element, std::string_view attribute) {
  auto r = ax().copy(element, attribute);
  if (!r.ok()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&r.value)) return *s;
  return std::nullopt;
}

bool axBool(const plat::AXElement& element, std::string_view attribute) {
  auto r = ax().copy(element, attribute);
  if (!r.ok()) return false;
  if (auto* b = std::get_if<bool>(&r.value)) return *b;
  return false;
}

std::optional<Rect> axFrame(const plat::AXElement& element) {
  // Position and size come from two requests, so a window moved or resized in between can give a
  // mix of two moments.
  auto pos = ax().copy(element, plat::ax::kPosition);
  if (!pos.ok()) return std::nullopt;
  auto* p = std::get_if<Point>(&pos.value);
  if (!p) return std::nullopt;
  auto size = ax().copy(element, plat::ax::kSize);
  if (!size.ok()) return std::nullopt;
  auto* s = std::get_if<Size>(&size.value);
  if (!s) return std::nullopt;
  return Rect::of(*p, *s);
}

std::optional<WindowID> axWindowNumber(const plat::AXElement& element) {
  auto r = ax().windowNumber(element);
  if (!r.ok() || r.value == 0) return std::nullopt;
  return r.value;
}

std::vector<plat::AXElement> axWindowList(Pid pid) {
  plat::AXElement app = ax().application(pid);
  auto windows = ax().copy(app, plat::ax::kWindows);
  if (windows.ok()) {
    // An empty list falls through like a failed read, so an application without windows also costs
    // the children request and one role request per child.
    if (auto* list = std::get_if<std::vector<plat::AXElement>>(&windows.value);
        list && !list->empty())
      return *list;
  }
  std::vector<plat::AXElement> out;
  auto children = ax().copy(app, plat::ax::kChildren);
  if (!children.ok()) return out;
  auto* list = std::get_if<std::vector<plat::AXElement>>(&children.value);
  if (!list) return out;
  for (const auto& child : *list)
    if (axString(child, plat::ax::kRole) == plat::ax::kRoleWindow) out.push_back(child);
  return out;
}

// ---- Classification ----

namespace {

// Whether a standard window or dialog is one to track, once its description is known.
bool trackableDescribed(const plat::AXElement& element, std::optional<WindowID> wid,
                        const plat::WinDesc* desc) {
  // Without a number there is no description to judge by; the subrole, which the callers check
  // themselves, decides alone.
  if (!wid) return true;
  // Only a known level other than 0 has to pass the checks below; an unknown one counts as
  // ordinary.
  if (!desc || !desc->layer || *desc->layer == 0) return true;
  if (*desc->layer != ws().levelForKey(plat::LevelKey::Floating)) return false;
  // A panel at the floating level: only a real one of a regular application.
  if (!desc->bounds) return false;
  const Rect& b = *desc->bounds;
  // One long side is enough: 40 by 300 passes, 99 by 99 does not.
  if (!(b.w >= 100 || b.h >= 100)) return false;
  // The requests to the application come after the checks on the description, so that only
  // floating windows of sufficient size cause them.
  auto close = ax().copy(element, plat::ax::kCloseButton);
  // The type is tested before std::get, which throws when the value holds another alternative.
  if (!close.ok() || !std::holds_alternative<plat::AXElement>(close.value) ||
      std::get<plat::AXElement>(close.value).isNull())
    return false;
  auto pid = ax().pid(element);
  if (!pid.ok()) return false;
  auto app = plat::apps().byPid(pid.value);
  return app && !app->terminated && app->policy == plat::Policy::Regular;
}

// An absent subrole equals neither constant, so an element whose subrole cannot be read is not
// trackable.
bool trackableSubrole(const std::optional<std::string>& subrole) {
  return subrole == plat::ax::kStandardWindow || subrole == plat::ax::kDialog;
}

// What is known of one element. `layer` stays absent when the window has no number or no
// description, yet `trackable` may still be true then.
struct ClassifiedWindow {
  std::optional<WindowID> wid;
  bool trackable = false;
  std::optional<int64_t> layer;
};

// An application's windows classified together: every subrole in one request and every window's
// description in another, so that the cost does not grow with the number of windows. With
// `allLayers` the windows that are not trackable are described too.
std::vector<ClassifiedWindow> classifyWindows(std::span<const plat::AXElement> elements,
                                              bool allLayers) {
  // One entry per element at the same index; the callers pair the two lists by it.
  std::vector<ClassifiedWindow> out(elements.size());
  if (elements.empty()) return out;
  const std::string_view attributes[] = {plat::ax::kSubrole};
  const auto subroles = ax().copyManyEach(elements, attributes);
  std::vector<bool> candidate(elements.size(), false);
  std::vector<WindowID> ids;
  for (size_t i = 0; i < elements.size(); ++i) {
    std::optional<std::string> subrole;
    // The answer may be shorter than the request or hold a failure for one element, which then has
    // no subrole. Only one attribute was asked for, so its value is the first.
    if (i < subroles.size() && subroles[i].ok() && !subroles[i].value.empty())
      if (const auto* text = std::get_if<std::string>(&subroles[i].value.front())) subrole = *text;
    candidate[i] = trackableSubrole(subrole);
    out[i].wid = axWindowNumber(elements[i]);
    // A window that fails the subrole test cannot become trackable. Its description serves only
    // for the layer, which splitWindowList needs and trackableWindowList does not.
    if (out[i].wid && (candidate[i] || allLayers)) ids.push_back(*out[i].wid);
  }
  // Descriptions are matched by number, not by position, so a window the server leaves out shifts
  // none of the others. The map is complete before the loop below takes pointers into it.
  std::map<WindowID, plat::WinDesc> described;
  if (!ids.empty())
    if (auto list = ws().describe(ids))
      for (plat::WinDesc& d : *list)
        if (d.number) described.emplace(*d.number, std::move(d));
  for (size_t i = 0; i < elements.size(); ++i) {
    const plat::WinDesc* desc = nullptr;
    if (out[i].wid)
      if (auto it = described.find(*out[i].wid); it != described.end()) desc = &it->second;
    if (desc) out[i].layer = desc->layer;
    out[i].trackable = candidate[i] && trackableDescribed(elements[i], out[i].wid, desc);
  }
  return out;
}

}  // namespace

// An element without a number can be trackable here, whereas trackableWindowList drops it for want
// of an id.
bool isTrackableWindow(const plat::AXElement& element) {
  if (!trackableSubrole(axString(element, plat::ax::kSubrole))) return false;
  auto wid = axWindowNumber(element);
  if (!wid) return true;
  auto desc = describeOne(*wid);
  return trackableDescribed(element, wid, desc ? &*desc : nullptr);
}

std::vector<WindowEntry> trackableWindowList(Pid pid) {
  std::vector<WindowEntry> out;
  const std::vector<plat::AXElement> elements = axWindowList(pid);
  const std::vector<ClassifiedWindow> classified = classifyWindows(elements, false);
  for (size_t i = 0; i < elements.size(); ++i)
    if (classified[i].trackable && classified[i].wid)
      out.push_back({*classified[i].wid, elements[i]});
  return out;
}

SplitWindows splitWindowList(Pid pid) {
  SplitWindows out;
  const std::vector<plat::AXElement> elements = axWindowList(pid);
  const std::vector<ClassifiedWindow> classified = classifyWindows(elements, true);
  for (size_t i = 0; i < elements.size(); ++i) {
    const ClassifiedWindow& c = classified[i];
    if (!c.wid) continue;
    // Decided before the layer is looked at, so no window lands in both lists.
    if (c.trackable) {
      out.trackable.push_back({*c.wid, elements[i]});
      continue;
    }
    if (!c.layer) continue;
    int64_t layer = *c.layer;
    // A window at layer 0 with another subrole is an extra; one at -1, or at the status level
    // itself, is in neither list.
    if (layer >= 0 && layer < ws().levelForKey(plat::LevelKey::Status))
      out.extras.push_back({*c.wid, elements[i]});
  }
  return out;
}

// ---- Screens ----

Rect mainVisibleFrameQuartz() {
  const Rect fallback{0, 0, 1440, 900};
  auto screens = plat::screens().screens();
  if (screens.empty()) return fallback;
  double primaryHeight = screens.front().frame.height();
  std::optional<plat::ScreenInfo> chosen;
  // The index refers to a list read in a separate call, so it is checked against the size of the
  // one held here.
  if (auto main = plat::screens().mainScreen(); main && *main < screens.size()) {
    chosen = screens[*main];
  } else {
    auto again = plat::screens().screens();
    if (again.empty()) return fallback;
    chosen = again.front();
  }
  const ScreenRect& v = chosen->visibleFrame;
  // Flips the y axis about the primary screen's height. With a height of 900, a visible frame
  // whose top is at 875 starts at y = 25; one on a screen above, with its top at 1980, starts at
  // -1080.
  return {v.minX(), primaryHeight - v.maxY(), v.width(), v.height()};
}

// ---- Actions ----

bool axClose(const plat::AXElement& window) {
  auto button = ax().copy(window, plat::ax::kCloseButton);
  if (!button.ok()) return false;
  auto* b = std::get_if<plat::AXElement>(&button.value);
  if (!b || b->isNull()) return false;
  auto enabled = ax().copy(*b, plat::ax::kEnabled);
  // Only a readable false counts as disabled; when the attribute cannot be read, the press is
  // tried.
  bool disabled =
      enabled.ok() && std::holds_alternative<bool>(enabled.value) && !std::get<bool>(enabled.value);
  if (!disabled) return ax().perform(*b, plat::ax::kPress) == plat::AXError::Success;
  // A disabled close button: make the window main and send ⌘W to its application, never to us.
  auto pid = ax().pid(window);
  if (!pid.ok() || pid.value == plat::apps().self().pid()) return false;
  ax().set(window, plat::ax::kMain, true);
  constexpr uint16_t kKeyW = 13;
  constexpr uint64_t kCommand = 0x100000;
  // A key-up without its key-down would reach the application as a stray release.
  if (!ws().postKeyToPid(pid.value, kKeyW, kCommand, true)) return false;
  // True means that both key events were posted; the application may still keep the window open.
  return ws().postKeyToPid(pid.value, kKeyW, kCommand, false);
}

bool activateWithoutRaising(Pid pid) {
  auto& calls = resolved<ActivateCalls>(false);
  if (!calls.psn || !calls.setFront) return false;
  plat::FrontProcess& f = plat::frontProcess();
  plat::Psn psn{};
  if (f.psnForPid(pid, &psn) != 0) return false;
  constexpr uint32_t kNoRaise = 0x400;
  // Zero is success here, as it is for psnForPid.
  return f.setFront(psn, 0, kNoRaise) == 0;
}

bool focusDesktop(Pid pid) {
  int64_t level = ws().levelForKey(plat::LevelKey::DesktopIcon);
  auto& calls = resolved<FocusDesktopCalls>(true);
  if (!calls.psn || !calls.setFront || !calls.post) return false;
  auto list = ws().list(plat::kListOnScreenOnly, 0);
  if (!list) return false;
  std::optional<Rect> main;
  if (auto displays = plat::screens().activeDisplays()) {
    DisplayID id = plat::screens().mainDisplay();
    // Stays absent when the main display is not in the list; the first matching window is then
    // taken below.
    for (const auto& d : *displays)
      if (d.id == id) main = d.bounds;
  }
  // Both point into `list`, which has to outlive them; the loop therefore goes by reference.
  const plat::WinDesc* chosen = nullptr;
  const plat::WinDesc* first = nullptr;
  for (const auto& d : *list) {
    // A window whose owner or layer is absent compares unequal and is skipped.
    if (d.owner != pid || d.layer != level) continue;
    if (!first) first = &d;
    // With one desktop window per display, the one touching the main display wins even if it is
    // listed second.
    if (main && d.bounds && d.bounds->intersects(*main)) {
      chosen = &d;
      break;
    }
  }
  if (!chosen) chosen = first;
  if (!chosen || !chosen->number) return false;
  plat::FrontProcess& f = plat::frontProcess();
  plat::Psn psn{};
  if (f.psnForPid(pid, &psn) != 0) return false;
  constexpr uint32_t kFocusWindow = 0x200;
  // The records follow only once the process has been brought to the front with this window.
  if (f.setFront(psn, *chosen->number, kFocusWindow) != 0) return false;
  f.postRecord(psn, focusEventRecord(*chosen->number, 1));
  f.postRecord(psn, focusEventRecord(*chosen->number, 2));
  return true;
}

// Builds the record in a zeroed array, so bytes not set here are 0. focusDesktop posts it twice,
// with sequence 1 and then 2.
std::array<uint8_t, 248> focusEventRecord(WindowID window, uint8_t sequence) {
  std::array<uint8_t, 248> r{};
  r[0x04] = 0xF8;
  r[0x08] = sequence;
  for (size_t i = 0x20; i <= 0x2F; ++i) r[i] = 0xFF;
  r[0x3A] = 0x10;
  // Lowest byte first, whatever the machine's byte order: window 0x1234 gives 34 12 00 00 from
  // 0x3C on.
  for (size_t i = 0; i < 4; ++i) r[0x3C + i] = static_cast<uint8_t>(window >> (8 * i));
  return r;
}

}  // namespace vemble
