#include "platform/sim/SimWindowServer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <span>

#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

namespace {
// "ids=1,2,3" and a suffix. A watch describes hundreds of windows every few milliseconds: the
// numbers are written in place, with no text made per number.
std::string idsText(std::span<const WindowID> ids, std::string_view suffix) {
  constexpr size_t kDigits = 10;  // the most a WindowID needs
  std::string s(4 + ids.size() * (kDigits + 1) + suffix.size(), '\0');
  char* at = s.data();
  at = std::copy_n("ids=", 4, at);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) *at++ = ',';
    at = std::to_chars(at, at + kDigits, ids[i]).ptr;
  }
  at = std::copy(suffix.begin(), suffix.end(), at);
  s.resize(static_cast<size_t>(at - s.data()));
  return s;
}
}  // namespace

void SimWindowServer::describeInto(WinDesc& d, const SimWindow& w, const SimApp* owner,
                                   bool onScreen) const {
  d.number = w.number;
  d.owner = w.owner;
  if (owner) {
    d.ownerName = owner->name;
  } else if (w.owner == apps_.windowServerPid()) {
    d.ownerName = "Window Server";
  }
  d.layer = w.level;
  d.bounds = w.frame;
  d.onScreen = onScreen;
  d.alpha = w.alpha;
  if (describeHook_) describeHook_(d);
}

std::optional<std::vector<WinDesc>> SimWindowServer::list(uint32_t options, WindowID relativeTo) {
  ctx_.check();
  if (listLatency_ > 0) ctx_.sched().sleepFor(listLatency_, "window list");
  std::string what = "opts=" + std::to_string(options) + " rel=" + std::to_string(relativeTo);
  if (listFails_) {
    ctx_.record("ws", "list", what + " failed");
    return std::nullopt;
  }
  constexpr uint32_t kBelow = 4, kIncluding = 8;
  const bool onScreenOnly = options & (kListOnScreenOnly | kListOnScreenAbove | kBelow);
  const bool excludeDesktop = options & kListExcludeDesktop;
  std::vector<WinDesc> out;
  // Windows of one application often lie together in the stack: its record is looked up once
  // for a run of them. (Not with a test's hook, which may change the applications.)
  Pid lastPid = 0;
  const SimApp* lastOwner = nullptr;
  auto add = [&](const SimWindow& w) {
    if (excludeDesktop && w.level <= level::kDesktopIcon) return;
    // The window's own state can settle an on-screen list's answer before its application is
    // looked up; the application then serves both the screen and the name.
    bool shows = windows_.placedOnScreen(w);
    if (onScreenOnly && !shows) return;
    if (!lastOwner || w.owner != lastPid || describeHook_) {
      lastPid = w.owner;
      lastOwner = apps_.find(w.owner);
    }
    const SimApp* owner = lastOwner;
    shows = shows && windows_.ownerShows(w, owner);
    if (onScreenOnly && !shows) return;
    describeInto(out.emplace_back(), w, owner, shows);
  };
  const std::vector<WindowID>& z = windows_.zOrder();
  if ((options & (kListOnScreenAbove | kBelow | kIncluding)) && relativeTo) {
    std::vector<WindowID> picked;
    auto at = std::find(z.begin(), z.end(), relativeTo);
    if (at != z.end()) {
      if (options & kListOnScreenAbove) picked.insert(picked.end(), z.begin(), at);
      if (options & kIncluding) picked.push_back(relativeTo);
      if (options & kBelow) picked.insert(picked.end(), at + 1, z.end());
    }
    out.reserve(picked.size());
    for (WindowID id : picked) add(*windows_.find(id));
  } else if (describeHook_) {
    // A test's hook may change the stack while it is walked.
    const std::vector<WindowID> picked = z;
    out.reserve(picked.size());
    for (WindowID id : picked) add(*windows_.find(id));
  } else {
    // The whole stack as it stands: no copy, and no window found by number.
    const auto stacked = windows_.stacked();
    out.reserve(stacked.size());
    for (const SimWindow* w : stacked) add(*w);
  }
  ctx_.record("ws", "list", what + " n=" + std::to_string(out.size()));
  return out;
}

std::optional<std::vector<WinDesc>> SimWindowServer::describe(std::span<const WindowID> ids) {
  ctx_.check();
  if (listLatency_ > 0) ctx_.sched().sleepFor(listLatency_, "window descriptions");
  if (listFails_) {
    ctx_.record("ws", "describe", idsText(ids, " failed"));
    return std::nullopt;
  }
  std::vector<WinDesc> out;
  out.reserve(ids.size());
  // One application's record serves a run of its windows, for both the screen and the name.
  // (Not with a test's hook, which may change the applications.)
  Pid lastPid = 0;
  const SimApp* lastOwner = nullptr;
  for (WindowID id : ids)
    if (const SimWindow* w = windows_.find(id)) {
      if (!lastOwner || w->owner != lastPid || describeHook_) {
        lastPid = w->owner;
        lastOwner = apps_.find(w->owner);
      }
      describeInto(out.emplace_back(), *w, lastOwner, windows_.onScreen(*w, lastOwner));
    }
  ctx_.record("ws", "describe", idsText(ids, " n=" + std::to_string(out.size())));
  return out;
}

std::optional<std::vector<std::pair<WindowID, Rect>>> SimWindowServer::frames(
    std::span<const WindowID> ids) {
  ctx_.check();
  if (listLatency_ > 0) ctx_.sched().sleepFor(listLatency_, "window frames");
  const std::string asked = "asked=" + std::to_string(ids.size());
  if (listFails_) {
    ctx_.record("ws", "frames", asked + " failed");
    return std::nullopt;
  }
  std::vector<std::pair<WindowID, Rect>> out;
  out.reserve(ids.size());
  for (WindowID id : ids) {
    const SimWindow* w = windows_.find(id);
    if (!w) continue;
    if (!describeHook_) {
      out.emplace_back(w->number, w->frame);
      continue;
    }
    WinDesc d;
    const SimApp* owner = apps_.find(w->owner);
    describeInto(d, *w, owner, windows_.onScreen(*w, owner));
    if (d.number && d.bounds) out.emplace_back(*d.number, *d.bounds);
  }
  ctx_.record("ws", "frames", asked + " n=" + std::to_string(out.size()));
  return out;
}

std::optional<std::vector<WindowID>> SimWindowServer::above(WindowID id) {
  ctx_.check();
  if (!aboveSupported_) return std::nullopt;
  const std::vector<WindowID>& z = windows_.zOrder();
  std::vector<WindowID> out;
  auto at = std::find(z.begin(), z.end(), id);
  const size_t n = at == z.end() ? 0 : static_cast<size_t>(at - z.begin());  // none: unknown id
  for (const SimWindow* w : windows_.stacked().first(n))
    if (windows_.onScreen(*w)) out.push_back(w->number);
  ctx_.record("ws", "above", winText(id) + " n=" + std::to_string(out.size()));
  return out;
}

int64_t SimWindowServer::levelForKey(LevelKey key) {
  switch (key) {
    case LevelKey::Floating:
      return level::kFloating;
    case LevelKey::Status:
      return level::kStatus;
    case LevelKey::PopUpMenu:
      return level::kPopUpMenu;
    case LevelKey::DesktopIcon:
      return level::kDesktopIcon;
  }
  return level::kNormal;
}

std::vector<SpaceID> SimWindowServer::spaces(WindowID id, int mask) {
  ctx_.check();
  const SimWindow* w = windows_.find(id);
  if (!w || (mask & 7) == 0) return {};
  return windows_.spacesOf(*w);
}

std::optional<SpaceID> SimWindowServer::activeSpace() {
  ctx_.check();
  // The main display is the primary: the one whose menu bar has the keyboard focus.
  const auto* display = layout_.primary();
  if (!display || !display->active) return std::nullopt;
  return display->active;
}

std::optional<std::vector<std::pair<std::string, int>>> SimWindowServer::displaySpaces() {
  ctx_.check();
  if (displaySpacesFails_) return std::nullopt;
  std::vector<std::pair<std::string, int>> out;
  for (auto& d : layout_.all())
    if (d.spec.uuid) out.emplace_back(*d.spec.uuid, static_cast<int>(d.spaces.size()));
  return out;
}

std::shared_ptr<const Dict> SimWindowServer::sessionDictionary() {
  ctx_.check();
  return session_.dictionary();
}

bool SimWindowServer::postKeyToPid(Pid pid, uint16_t key, uint64_t flags, bool down) {
  ctx_.check();
  ctx_.record("ws", "postKey",
              pidText(pid) + " key=" + std::to_string(key) + " flags=" + hex(flags) +
                  (down ? " down" : " up"));
  if (!apps_.find(pid) || (keyPostFails_ && keyPostFails_(down))) return false;
  apps_.whenRunning(pid, [this, pid, key, flags, down] { apps_.handleKey(pid, key, flags, down); });
  return true;
}

}  // namespace vemble::plat::sim
