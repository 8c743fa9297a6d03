// The window server: the stacking of every window, descriptions in one request, levels, desktops
// as Spaces and the session.

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "platform/x11/X11Desktop.h"

namespace vemble::plat::x11 {

namespace {

// Both list and describe request exactly this set. A fact newly used in describeFacts needs its
// field here, or it keeps its WindowFacts default.
constexpr unsigned kDescFields =
    kPid | kClass | kType | kState | kDesktop | kFrame | kAttributes | kOpacity | kLevel;

WinDesc describeFacts(const XConnection& x, const WindowFacts& f, uint32_t currentDesktop) {
  WinDesc d;
  d.number = f.id;
  // A pid of 0 means none was read; owner then stays unset, and list may fill it from the pids the
  // desktop keeps.
  if (f.pid > 0) d.owner = f.pid;
  if (!f.wmClass.empty())
    d.ownerName = f.wmClass;
  else if (!f.wmInstance.empty())
    d.ownerName = f.wmInstance;
  X11Core::WinStates states = X11Core::statesNamed(f.states);
  // Either sign is enough: the hidden state among _NET_WM_STATE, or WM_STATE saying iconic.
  bool hidden = states.hidden || f.iconic;
  d.layer = X11Core::levelFor(X11Core::firstKnownType(f.types), states, f.overrideRedirect,
                              f.declaredLevel);
  d.bounds = x.toWS(f.frame());
  d.onScreen = X11Core::onScreen(f.viewable, hidden, f.desktop, currentDesktop);
  // A window without an opacity property counts as fully opaque.
  d.alpha = f.opacity.value_or(1.0);
  return d;
}

}  // namespace

// Gathers known windows, reads them, orders them front to back and then filters by `options`. An
// absent result means the root could not be read, which differs from an empty list.
std::optional<std::vector<WinDesc>> X11WindowServer::list(uint32_t options, WindowID relativeTo) {
  XConnection& x = d_.x();
  std::vector<xcb_window_t> known;
  std::map<xcb_window_t, xcb_window_t> frames;
  size_t clients = 0;
  std::map<xcb_window_t, Pid> pids;
  {
    // The lock covers only the copying, so no wait for the server happens here while holding m_.
    std::lock_guard g(d_.m_);
    for (const auto& c : d_.snap_->model.clients) known.push_back(c.id);
    // Marks the boundary in `known`: indexes below it are clients, those from it on are overlays.
    // The visitor below relies on this.
    clients = known.size();
    known.insert(known.end(), d_.overlays_.begin(), d_.overlays_.end());
    frames = d_.frames_;
    pids = d_.pids_;
  }
  // The root and every window already known from what the events told, the rest in one round
  // trip; windows new since the last read of the desktop in a second. Each window is described
  // as it is read: a list is asked for many times a switch.
  RootFacts root = d_.root(true);
  if (!root.ok) return std::nullopt;
  // Every window read, described when it exists.
  std::unordered_map<xcb_window_t, std::optional<WinDesc>> described;
  described.reserve(known.size());
  std::vector<xcb_window_t> shownOverlays;
  auto describe = [&](xcb_window_t id, const WindowFacts& f) {
    // The entry is made before the exists check, so a window found gone stays as an empty
    // optional: it is neither asked for again in the second read nor listed.
    std::optional<WinDesc>& d = described[id];
    if (!f.exists) return;
    d = describeFacts(x, f, root.currentDesktop);
    if (f.pid == 0)
      if (auto it = pids.find(id); it != pids.end() && it->second > 0) d->owner = it->second;
  };
  d_.visitFacts(known, kDescFields, [&](size_t i, const WindowFacts& f) {
    if (i >= clients && f.exists && f.viewable && f.overrideRedirect)
      shownOverlays.push_back(known[i]);
    describe(known[i], f);
  });
  std::vector<xcb_window_t> fresh;
  // Usually nothing is left over, and readWindows returns for an empty list without a round trip.
  for (xcb_window_t w : root.stacking)
    if (!described.count(w)) fresh.push_back(w);
  for (const WindowFacts& f : readWindows(x, fresh, kDescFields)) describe(f.id, f);

  std::vector<WindowID> order =
      X11Core::frontToBack(root.children, frames, root.stacking, shownOverlays);
  std::vector<WinDesc> out;
  for (WindowID id : order) {
    auto it = described.find(xcb_window_t(id));
    if (it == described.end() || !it->second) continue;
    const WinDesc& d = *it->second;
    if ((options & kListOnScreenAbove) && relativeTo != 0) {
      // The order runs front first, so everything before relativeTo is above it: with 30, 20, 10
      // and relativeTo 20, only 30 can be listed. This comes before the on-screen test so that an
      // off-screen reference still ends the loop.
      if (id == relativeTo) break;
    }
    // The dereferences here and below rely on describeFacts setting onScreen and layer for each
    // window.
    if ((options & (kListOnScreenOnly | kListOnScreenAbove)) && !*d.onScreen) continue;
    if ((options & kListExcludeDesktop) && *d.layer <= X11Core::kLevelDesktopPicture) continue;
    out.push_back(d);
  }
  return out;
}

// Windows that are gone are left out, so the result can be shorter than `ids`; match by number,
// not by position.
std::optional<std::vector<WinDesc>> X11WindowServer::describe(std::span<const WindowID> ids) {
  std::vector<WinDesc> out;
  if (ids.empty()) return out;
  XConnection& x = d_.x();
  RootFacts root = d_.root(false);
  std::vector<xcb_window_t> windows(ids.begin(), ids.end());
  for (const WindowFacts& f : d_.facts(windows, kDescFields))
    if (f.exists) out.push_back(describeFacts(x, f, root.currentDesktop));
  return out;
}

std::optional<std::vector<std::pair<WindowID, Rect>>> X11WindowServer::frames(
    std::span<const WindowID> ids) {
  std::vector<std::pair<WindowID, Rect>> out;
  if (ids.empty()) return out;
  XConnection& x = d_.x();
  std::vector<xcb_window_t> windows(ids.begin(), ids.end());
  for (const WindowFacts& f : d_.facts(windows, kFrame))
    if (f.exists) out.emplace_back(f.id, x.toWS(f.frame()));
  return out;
}

int64_t X11WindowServer::levelForKey(LevelKey key) {
  switch (key) {
    case LevelKey::Floating:
      return X11Core::kLevelFloating;
    case LevelKey::Status:
      return 25;
    case LevelKey::PopUpMenu:
      return X11Core::kLevelPopUpMenu;
    case LevelKey::DesktopIcon:
      return -2147483608;
  }
  return 0;
}

// A Space is the desktop's index plus one: desktop 0 is Space 1. A window on all desktops of three
// gives 1, 2, 3; one that is gone or has no desktop gives an empty list.
std::vector<SpaceID> X11WindowServer::spaces(WindowID id, int) {
  RootFacts root = d_.root(false);
  const xcb_window_t w = xcb_window_t(id);
  WindowFacts f = d_.facts(std::span(&w, 1), kDesktop).front();
  if (!f.exists || !f.desktop) return {};
  if (*f.desktop == X11Core::kAllDesktops) {
    std::vector<SpaceID> all;
    for (uint32_t i = 0; i < root.desktops; ++i) all.push_back(SpaceID(i) + 1);
    return all;
  }
  return {SpaceID(*f.desktop) + 1};
}

// Uses the same plus-one mapping as spaces, so the two results can be compared.
std::optional<SpaceID> X11WindowServer::activeSpace() {
  RootFacts root = d_.root(false);
  if (!root.ok) return std::nullopt;
  return SpaceID(root.currentDesktop) + 1;
}

std::optional<std::vector<std::pair<std::string, int>>> X11WindowServer::displaySpaces() {
  auto s = d_.snapshot();
  std::vector<std::pair<std::string, int>> out;
  // EWMH desktops span every monitor.
  for (const DisplayInfo& d : s->displays)
    if (d.uuid) out.emplace_back(*d.uuid, static_cast<int>(s->desktops));
  return out;
}

std::shared_ptr<const Dict> X11WindowServer::sessionDictionary() {
  auto d = std::make_shared<Dict>();
  // The login and the X server within it: one login can see several servers, one after the other.
  std::string id = sys_.loginSessionID().value_or("");
  // Login "a" and server "b" give "a/b"; with one missing the other stands alone without a slash,
  // and with both missing the key is not set.
  if (const std::string server = d_.serverSession(); !server.empty())
    id += (id.empty() ? "" : "/") + server;
  if (!id.empty()) d->set("CGSSessionUniqueSessionUUID", id);
  return d;
}

bool X11WindowServer::postKeyToPid(Pid, uint16_t, uint64_t, bool) {
  // Closing goes through _NET_CLOSE_WINDOW here; no keystroke is forged into another client.
  return false;
}

}  // namespace vemble::plat::x11
