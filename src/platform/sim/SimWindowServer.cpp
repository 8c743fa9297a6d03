#include "platform/sim/SimWindowServer.h"

#include <algorithm>
#include <array>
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

// Window records lie wherever they were allocated, and a list of a thousand windows would wait
// for memory once or twice per window: asking for the records some windows ahead, and for their
// Spaces once the records are in, lets those waits overlap.
constexpr size_t kReadAhead = 8;
void readAhead(const SimWindow& w) {
  __builtin_prefetch(&w);
  __builtin_prefetch(reinterpret_cast<const char*>(&w) + 64);
}
void readSpacesAhead(const SimWindow& w) {
  if (!w.spaces.empty()) __builtin_prefetch(w.spaces.data());
}

// The applications of one request's windows, each looked up once: the stack interleaves
// applications, and a lookup walks the application table and reads the application's record.
// Nothing changes the applications during a request, except a test's describe hook: with one,
// every window's application is looked up afresh.
class Owners {
 public:
  struct Owner {
    const SimApp* app = nullptr;
    bool shows = true;  // the application's part of being on screen
  };

  Owners(const AppTable& apps, const WindowStack& windows, bool keep)
      : apps_(apps), windows_(windows), keep_(keep) {}

  const Owner& of(Pid pid) {
    // Process numbers are handed out in sequence: a desktop's applications rarely share a slot.
    Slot& s = slots_[static_cast<uint32_t>(pid) % kSlots];
    if (!s.filled || s.pid != pid || !keep_) {
      s.pid = pid;
      s.filled = true;
      s.owner.app = apps_.find(pid);
      s.owner.shows = windows_.appShows(s.owner.app);
    }
    return s.owner;
  }

 private:
  static constexpr size_t kSlots = 64;
  struct Slot {
    Pid pid = 0;
    bool filled = false;
    Owner owner;
  };
  const AppTable& apps_;
  const WindowStack& windows_;
  const bool keep_;
  std::array<Slot, kSlots> slots_{};
};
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
  Owners owners(apps_, windows_, !describeHook_);
  auto add = [&](const SimWindow& w) {
    if (excludeDesktop && w.level <= level::kDesktopIcon) return;
    // The window's own state can settle an on-screen list's answer before its application is
    // looked up; the application then serves both the screen and the name.
    bool shows = windows_.placedOnScreen(w);
    if (onScreenOnly && !shows) return;
    const Owners::Owner& owner = owners.of(w.owner);
    shows = shows && windows_.ownerShows(w, owner.shows);
    if (onScreenOnly && !shows) return;
    describeInto(out.emplace_back(), w, owner.app, shows);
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
    const size_t n = stacked.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + kReadAhead < n) readAhead(*stacked[i + kReadAhead]);
      if (i + kReadAhead / 2 < n) readSpacesAhead(*stacked[i + kReadAhead / 2]);
      add(*stacked[i]);
    }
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
  Owners owners(apps_, windows_, !describeHook_);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i + kReadAhead < ids.size())
      if (const SimWindow* ahead = windows_.find(ids[i + kReadAhead])) readAhead(*ahead);
    if (i + kReadAhead / 2 < ids.size())
      if (const SimWindow* ahead = windows_.find(ids[i + kReadAhead / 2])) readSpacesAhead(*ahead);
    if (const SimWindow* w = windows_.find(ids[i])) {
      const Owners::Owner& owner = owners.of(w->owner);
      describeInto(out.emplace_back(), *w, owner.app,
                   windows_.placedOnScreen(*w) && windows_.ownerShows(*w, owner.shows));
    }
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
