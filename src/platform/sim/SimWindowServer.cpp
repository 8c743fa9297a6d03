// The window server, the screens and the private front-process calls over the desktop model.

#include <algorithm>

#include "platform/sim/SimDesktopFamilies.h"

namespace vemble::plat::sim {

namespace {
std::string idsText(std::span<const WindowID> ids) {
  std::string s;
  for (WindowID id : ids) s += (s.empty() ? "" : ",") + std::to_string(id);
  return s;
}

std::string hex(uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
  return b;
}
}  // namespace

// ---- Window server ----

WinDesc SimWindowServer::describeOne(const SimWindow& w) const {
  WinDesc d;
  d.number = w.number;
  d.owner = w.owner;
  if (const SimApp* a = d_.findApp(w.owner)) {
    d.ownerName = a->name;
  } else if (w.owner == d_.windowServerPid_) {
    d.ownerName = "Window Server";
  }
  d.layer = w.level;
  d.bounds = w.frame;
  d.onScreen = d_.onScreen(w);
  d.alpha = w.alpha;
  if (d_.describeHook_) d_.describeHook_(d);
  return d;
}

std::optional<std::vector<WinDesc>> SimWindowServer::list(uint32_t options, WindowID relativeTo) {
  d_.check();
  if (d_.listLatency_ > 0) d_.parts_.sched.sleepFor(d_.listLatency_, "window list");
  std::string what = "opts=" + std::to_string(options) + " rel=" + std::to_string(relativeTo);
  if (d_.listFails_) {
    d_.parts_.journal.record("ws", "list", what + " failed");
    return std::nullopt;
  }
  constexpr uint32_t kBelow = 4, kIncluding = 8;
  std::vector<WindowID> ids;
  bool onScreenOnly = options & (kListOnScreenOnly | kListOnScreenAbove | kBelow);
  if ((options & (kListOnScreenAbove | kBelow | kIncluding)) && relativeTo) {
    auto at = std::find(d_.z_.begin(), d_.z_.end(), relativeTo);
    if (at != d_.z_.end()) {
      if (options & kListOnScreenAbove) ids.insert(ids.end(), d_.z_.begin(), at);
      if (options & kIncluding) ids.push_back(relativeTo);
      if (options & kBelow) ids.insert(ids.end(), at + 1, d_.z_.end());
    }
  } else {
    ids = d_.z_;
  }
  std::vector<WinDesc> out;
  for (WindowID id : ids) {
    const SimWindow& w = *d_.findWindow(id);
    if (onScreenOnly && !d_.onScreen(w)) continue;
    if ((options & kListExcludeDesktop) && w.level <= level::kDesktopIcon) continue;
    out.push_back(describeOne(w));
  }
  d_.parts_.journal.record("ws", "list", what + " n=" + std::to_string(out.size()));
  return out;
}

std::optional<std::vector<WinDesc>> SimWindowServer::describe(std::span<const WindowID> ids) {
  d_.check();
  if (d_.listLatency_ > 0) d_.parts_.sched.sleepFor(d_.listLatency_, "window descriptions");
  if (d_.listFails_) {
    d_.parts_.journal.record("ws", "describe", "ids=" + idsText(ids) + " failed");
    return std::nullopt;
  }
  std::vector<WinDesc> out;
  for (WindowID id : ids)
    if (const SimWindow* w = d_.findWindow(id)) out.push_back(describeOne(*w));
  d_.parts_.journal.record("ws", "describe",
                           "ids=" + idsText(ids) + " n=" + std::to_string(out.size()));
  return out;
}

std::optional<std::vector<WindowID>> SimWindowServer::above(WindowID id) {
  d_.check();
  if (!d_.aboveSupported_) return std::nullopt;
  std::vector<WindowID> out;
  auto at = std::find(d_.z_.begin(), d_.z_.end(), id);
  if (at != d_.z_.end())
    for (auto it = d_.z_.begin(); it != at; ++it)
      if (d_.onScreen(*d_.findWindow(*it))) out.push_back(*it);
  d_.parts_.journal.record("ws", "above",
                           "win=" + std::to_string(id) + " n=" + std::to_string(out.size()));
  return out;
}

int64_t SimWindowServer::levelForKey(LevelKey key) {
  switch (key) {
    case LevelKey::Floating:
      return level::kFloating;
    case LevelKey::Status:
      return level::kStatus;
    case LevelKey::DesktopIcon:
      return level::kDesktopIcon;
  }
  return level::kNormal;
}

std::vector<SpaceID> SimWindowServer::spaces(WindowID id, int mask) {
  d_.check();
  const SimWindow* w = d_.findWindow(id);
  if (!w || (mask & 7) == 0) return {};
  if (!w->allSpaces) return w->spaces;
  const auto* display = d_.findDisplay(d_.displayOf(w->frame));
  return display ? display->spaces : std::vector<SpaceID>{};
}

std::optional<SpaceID> SimWindowServer::activeSpace() {
  d_.check();
  // The main display is the primary: the one whose menu bar has the keyboard focus.
  const auto* display = d_.primary();
  if (!display || !display->active) return std::nullopt;
  return display->active;
}

std::optional<std::vector<std::pair<std::string, int>>> SimWindowServer::displaySpaces() {
  d_.check();
  if (d_.displaySpacesFails_) return std::nullopt;
  std::vector<std::pair<std::string, int>> out;
  for (auto& d : d_.displays_)
    if (d.spec.uuid) out.emplace_back(*d.spec.uuid, static_cast<int>(d.spaces.size()));
  return out;
}

std::optional<Dict> SimWindowServer::sessionDictionary() {
  d_.check();
  if (d_.sessionDictionaryMissing_) return std::nullopt;
  Dict dict;
  dict.set("CGSSessionUniqueSessionUUID", d_.sessionUUID_);
  dict.set("kCGSSessionOnConsoleKey", d_.onConsole_);
  // The key is there only while the screen is locked.
  if (d_.locked_) dict.set("CGSSessionScreenIsLocked", true);
  return dict;
}

bool SimWindowServer::postKeyToPid(Pid pid, uint16_t key, uint64_t flags, bool down) {
  d_.check();
  d_.parts_.journal.record("ws", "postKey",
                           "pid=" + std::to_string(pid) + " key=" + std::to_string(key) +
                               " flags=" + hex(flags) + (down ? " down" : " up"));
  if (!d_.findApp(pid) || (d_.keyPostFails_ && d_.keyPostFails_(down))) return false;
  d_.whenRunning(pid, [this, pid, key, flags, down] { d_.handleKey(pid, key, flags, down); });
  return true;
}

// ---- Screens ----

std::optional<std::vector<DisplayInfo>> SimScreens::activeDisplays(size_t max) {
  d_.check();
  if (d_.displayListFails_) return std::nullopt;
  std::vector<DisplayInfo> out;
  for (auto& d : d_.displays_) {
    if (out.size() >= max) break;
    out.push_back(DisplayInfo{d.spec.id, d.spec.bounds, d.spec.uuid});
  }
  return out;
}

std::optional<std::string> SimScreens::displayUUID(DisplayID id) {
  d_.check();
  if (d_.displayListFails_) return std::nullopt;
  for (auto& d : d_.displays_)
    if (d.spec.id == id) return d.spec.uuid;
  auto inactive = d_.inactiveDisplays_.find(id);
  if (inactive != d_.inactiveDisplays_.end()) return inactive->second;
  return std::nullopt;
}

DisplayID SimScreens::mainDisplay() {
  d_.check();
  return d_.primary() ? d_.primary()->spec.id : 0;
}

std::vector<ScreenInfo> SimScreens::screens() {
  d_.requireMain("Screens::screens");
  std::vector<ScreenInfo> out;
  if (!d_.primary()) return out;
  double h = d_.primary()->spec.bounds.height();
  for (auto& d : d_.displays_) {
    ScreenInfo s;
    if (d.spec.hasScreenNumber) s.number = d.spec.id;
    s.frame = toScreen(d.spec.bounds, h);
    s.visibleFrame = toScreen(d_.visibleFrame(d.spec.id), h);
    s.backingScale = d.spec.scale;
    s.hasColorSpace = d.spec.hasColorSpace;
    out.push_back(s);
  }
  return out;
}

std::optional<size_t> SimScreens::mainScreen() {
  d_.requireMain("Screens::mainScreen");
  const SimApp* a = d_.findApp(d_.frontmost_);
  const SimWindow* key = a ? d_.findWindow(a->key) : nullptr;
  if (!key) return std::nullopt;
  std::optional<size_t> best;
  double bestArea = 0;
  for (size_t i = 0; i < d_.displays_.size(); ++i) {
    Rect r = key->frame.intersection(d_.displays_[i].spec.bounds);
    double area = r.isNull() ? 0 : r.width() * r.height();
    if (area > bestArea) best = i, bestArea = area;
  }
  return best;
}

ScreenPoint SimScreens::mouseLocation() {
  d_.requireMain("Screens::mouseLocation");
  double h = d_.primary() ? d_.primary()->spec.bounds.height() : 0;
  return toScreen(d_.pointer_, h);
}

// ---- Private front-process calls ----

std::optional<WindowID> parseFocusRecord(const std::array<uint8_t, 248>& r, uint8_t* seq) {
  for (size_t i = 0; i < r.size(); ++i) {
    uint8_t want = 0;
    if (i == 0x04) {
      want = 0xF8;
    } else if (i == 0x08) {
      if (r[i] != 1 && r[i] != 2) return std::nullopt;
      continue;
    } else if (i >= 0x20 && i <= 0x2F) {
      want = 0xFF;
    } else if (i == 0x3A) {
      want = 0x10;
    } else if (i >= 0x3C && i <= 0x3F) {
      continue;
    }
    if (r[i] != want) return std::nullopt;
  }
  if (seq) *seq = r[0x08];
  return static_cast<WindowID>(r[0x3C]) | static_cast<WindowID>(r[0x3D]) << 8 |
         static_cast<WindowID>(r[0x3E]) << 16 | static_cast<WindowID>(r[0x3F]) << 24;
}

bool SimFrontProcess::hasPsnLookup() {
  return d_.hasPsn_;
}
bool SimFrontProcess::hasSetFront() {
  return d_.hasSetFront_;
}
bool SimFrontProcess::hasPostRecord() {
  return d_.hasPost_;
}

int32_t SimFrontProcess::psnForPid(Pid pid, Psn* out) {
  d_.check();
  int32_t result = d_.hasPsn_ && d_.findApp(pid) ? 0 : kProcNotFound;
  if (result == 0 && out) *out = Psn{0, static_cast<uint32_t>(pid)};
  d_.parts_.journal.record("front", "psn",
                           "pid=" + std::to_string(pid) + " result=" + std::to_string(result));
  return result;
}

int32_t SimFrontProcess::setFront(const Psn& psn, WindowID window, uint32_t options) {
  d_.check();
  Pid pid = static_cast<Pid>(psn.low);
  std::string what =
      "pid=" + std::to_string(pid) + " win=" + std::to_string(window) + " opts=" + hex(options);
  auto done = [&](int32_t r) {
    d_.parts_.journal.record("front", "setFront", what + " result=" + std::to_string(r));
    return r;
  };
  SimApp* a = d_.hasSetFront_ && psn.high == 0 ? d_.findApp(pid) : nullptr;
  if (!a) return done(kProcNotFound);
  if (options == 0x400 && window == 0) {
    // Frontmost, its main window key, nothing reordered.
    done(0);
    WindowID key = a->main ? a->main : d_.pickFocus(*a);
    d_.makeFrontmost(pid, Desktop::Bring::Nothing, key, false);
    return 0;
  }
  if (options == 0x200 && window != 0) {
    // Focus to one of its windows (the desktop icons), nothing reordered.
    const SimWindow* w = d_.findWindow(window);
    if (!w || w->owner != pid) return done(kParamErr);
    done(0);
    d_.makeFrontmost(pid, Desktop::Bring::Nothing, window, false);
    return 0;
  }
  return done(kParamErr);
}

int32_t SimFrontProcess::postRecord(const Psn& psn, const std::array<uint8_t, 248>& record) {
  d_.check();
  Pid pid = static_cast<Pid>(psn.low);
  uint8_t seq = 0;
  std::optional<WindowID> window = parseFocusRecord(record, &seq);
  std::string what = "pid=" + std::to_string(pid);
  if (!d_.hasPost_ || !d_.findApp(pid)) {
    d_.parts_.journal.record("front", "postRecord",
                             what + " result=" + std::to_string(kProcNotFound));
    return kProcNotFound;
  }
  if (!window) {
    d_.parts_.journal.record("front", "postRecord", what + " invalid");
    return kParamErr;
  }
  d_.parts_.journal.record(
      "front", "postRecord",
      what + " win=" + std::to_string(*window) + " seq=" + std::to_string(seq));
  return 0;
}

}  // namespace vemble::plat::sim
