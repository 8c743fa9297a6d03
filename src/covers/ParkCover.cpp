#include "covers/ParkCover.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "covers/CoverLog.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/EventTaps.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/WindowServer.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "workspaces/Workspace.h"

namespace vemble {

namespace {

constexpr double kRefreshPeriod = 3.0;
constexpr double kSwitchWatch = 0.6, kSwitchFollowUp = 1.0, kWatchTick = 1.0 / 60;
constexpr double kFastWatch = 0.6, kFastTick = 0.002;
constexpr double kRecordValid = 2.0;
constexpr double kParkedAgain = 0.12 + 0.002;

double now() {
  return plat::clock().media();
}

// The order key of a window about to show: the focus window first, then the focus history, then
// the window list.
using OrderKey = std::pair<int64_t, int64_t>;

}  // namespace

ParkCover::ParkCover()
    : renderQueue_(plat::dispatch().serial("com.vemble.parkcover", plat::Qos::Utility)),
      sortQueue_(plat::dispatch().serial("com.vemble.parkcover.sort", plat::Qos::UserInteractive)) {
}

ParkCover::~ParkCover() {
  alive_.end();
  // A job under way ends before the platform may go; the later ones do nothing.
  plat::LockGuard closing(gate_->lock);
  gate_->open = false;
}

ParkCover& ParkCover::shared() {
  return plat::services().get<ParkCover>();
}

bool ParkCover::enabled() {
  auto v = plat::defaults().get("parkCoverOn");
  auto on = v ? asBool(*v) : std::nullopt;
  return on.value_or(true);
}

void ParkCover::setEnabled(bool on) {
  plat::defaults().set("parkCoverOn", on);
  ParkCover& covers = shared();
  if (!on) {
    covers.stop();
  } else if (Engine::running()) {
    covers.start();
    covers.keys_.clear();
    covers.setNeedsRefresh();
  }
}

bool ParkCover::chosenOn() {
  auto v = plat::defaults().get("parkCoverOn");
  return (v ? asBool(*v) : std::nullopt).value_or(false);
}

void ParkCover::start() {
  if (running_ || !enabled()) return;
  running_ = true;
  std::weak_ptr<bool> alive = alive_;
  auto guarded = [this, alive](void (ParkCover::*fn)()) {
    return [this, alive, fn] {
      if (auto a = alive.lock(); a && *a) (this->*fn)();
    };
  };
  auto& ws = plat::workspaceEvents();
  auto onWs = [&](plat::WsEvent e, void (ParkCover::*fn)()) {
    observers_.push_back(
        ws.observe(e, [g = guarded(fn)](const std::optional<plat::AppRef>&) { g(); }));
  };
  onWs(plat::WsEvent::ActiveSpaceChanged, &ParkCover::changed);
  onWs(plat::WsEvent::DidWake, &ParkCover::changed);
  onWs(plat::WsEvent::DidActivate, &ParkCover::switched);
  observers_.push_back(
      plat::notes().observe(std::string(activeWorkspaceChanged),
                            [g = guarded(&ParkCover::switched)](const plat::Note&) { g(); }));
  onWs(plat::WsEvent::ScreenParametersChanged, &ParkCover::changed);
  observers_.push_back(plat::distributed().observe(
      "AppleInterfaceThemeChangedNotification",
      [g = guarded(&ParkCover::changed)](const std::optional<Value>&, const Dict&) { g(); }));
  observers_.push_back(plat::distributed().observe(
      "com.apple.screenIsUnlocked",
      [g = guarded(&ParkCover::liveMayMove)](const std::optional<Value>&, const Dict&) { g(); }));
  onWs(plat::WsEvent::DidWake, &ParkCover::liveMayMove);
  onWs(plat::WsEvent::SessionBecameActive, &ParkCover::liveMayMove);
  // A released button ends most drags and clicks that restack or move windows.
  if (plat::EventMonitors* monitors = plat::get().monitors) {
    mouseUp_ = monitors->global(
        plat::maskBit(plat::EvType::LeftUp),
        [g = guarded(&ParkCover::setNeedsRefresh)](const plat::TapEvent&) { g(); });
  }
  timer_ = plat::mainLoop().repeating(kRefreshPeriod, 0, plat::kCommonModes,
                                      guarded(&ParkCover::setNeedsRefresh), "ParkCover.timer");
  choiceMoved();
  // The store's folder is watched for a new wallpaper; a burst of events gives one pair of
  // checks, the second for writers that finish late.
  std::string folder = storePath().substr(0, storePath().rfind('/'));
  storeTimer_ = plat::files().watchDir(folder,
                                       static_cast<uint32_t>(plat::WatchEvent::Write) |
                                           static_cast<uint32_t>(plat::WatchEvent::Rename) |
                                           static_cast<uint32_t>(plat::WatchEvent::Delete),
                                       guarded(&ParkCover::checkStore));
  // The desktop's own word that its picture changed (a new root pixmap, its picture settings
  // rewritten) reaches the covers at once rather than at the next periodic refresh.
  if (plat::Wallpapers* pictures = plat::get().wallpapers) {
    wallpaperWatch_ = pictures->watch(guarded(&ParkCover::changed));
  }
  liveMayMove();
}

void ParkCover::checkStore() {
  if (storeChangePending_) return;
  storeChangePending_ = true;
  std::weak_ptr<bool> alive = alive_;
  plat::mainLoop().postAfter(
      0.15,
      [this, alive] {
        if (auto a = alive.lock(); !a || !*a) return;
        storeChangePending_ = false;
        if (choiceMoved()) liveMayMove();
      },
      "ParkCover.store");
  plat::mainLoop().postAfter(
      0.8,
      [this, alive] {
        if (auto a = alive.lock(); !a || !*a) return;
        if (choiceMoved()) liveMayMove();
      },
      "ParkCover.store");
}

void ParkCover::stop() {
  if (!running_) return;
  running_ = false;
  observers_.clear();
  mouseUp_.reset();
  storeTimer_.reset();
  wallpaperWatch_.reset();
  timer_.reset();
  watchTimer_.reset();
  for (auto& [id, p] : panels_) p.panel->orderOut();
}

void ParkCover::setNeedsRefresh() {
  if (!running_ || pending_) return;
  pending_ = true;
  std::weak_ptr<bool> alive = alive_;
  plat::mainLoop().post(
      [this, alive] {
        if (auto a = alive.lock(); !a || !*a) return;
        pending_ = false;
        refresh();
      },
      "ParkCover.refresh");
}

void ParkCover::refreshNow() {
  if (running_) refresh();
}

void ParkCover::changed() {
  keys_.clear();
  setNeedsRefresh();
}

void ParkCover::switched() {
  watchUntil_ = now() + kSwitchWatch;
  cannotSort_.clear();
  sortFails_.clear();
  sortAsked_.clear();
  std::weak_ptr<bool> alive = alive_;
  if (!watchTimer_) {
    watchTimer_ = plat::mainLoop().repeating(
        kWatchTick, 0, plat::kCommonModes,
        [this, alive] {
          if (auto a = alive.lock(); !a || !*a) return;
          if (running_) refresh();
          if (now() > watchUntil_) watchTimer_.reset();
        },
        "ParkCover.watch");
  }
  plat::mainLoop().postAfter(
      kSwitchFollowUp,
      [this, alive] {
        if (auto a = alive.lock(); a && *a) setNeedsRefresh();
      },
      "ParkCover.switched");
}

std::vector<ParkCover::Screen> ParkCover::screens() const {
  std::vector<Screen> out;
  double h = primaryHeight();
  for (const plat::ScreenInfo& s : plat::screens().screens()) {
    if (!s.number) continue;
    out.push_back({*s.number, s, toWS(s.frame, h)});
  }
  return out;
}

double ParkCover::primaryHeight() const {
  auto all = plat::screens().screens();
  return all.empty() ? 0 : all.front().frame.height();
}

void ParkCover::layerZeroWindows(std::vector<Win>& out) const {
  out.clear();
  auto list = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  if (!list) return;
  out.reserve(list->size());
  auto isCover = [&](WindowID n) {
    return std::any_of(panels_.begin(), panels_.end(),
                       [&](const auto& e) { return e.second.panel->number() == n; });
  };
  for (const plat::WinDesc& d : *list) {
    if (!d.layer || !d.number || !d.bounds) continue;
    // The covers are normal-level panels whatever level the desktop reports for them (X11 tells
    // our override-redirect windows apart by no level of their own): their place among the
    // windows is what says whether a cover stands where it should.
    if (*d.layer != 0 && !isCover(*d.number)) continue;
    if (d.alpha && !(*d.alpha > 0)) continue;
    out.push_back({static_cast<int64_t>(*d.number), *d.bounds, d.owner.value_or(0)});
  }
}

std::optional<size_t> ParkCover::ListIndex::find(int64_t id) const {
  // Most refreshes look up a number or two (the cover's own place, the focused window): a walk
  // costs less than sorting the list.
  if (!built_ && lookups_ < kWalks) {
    ++lookups_;
    for (size_t i = 0; i < windows_.size(); ++i)
      if (windows_[i].id == id) return i;
    return std::nullopt;
  }
  if (!built_) {
    built_ = true;
    byID_.reserve(windows_.size());
    for (size_t i = 0; i < windows_.size(); ++i) byID_.emplace_back(windows_[i].id, i);
    std::sort(byID_.begin(), byID_.end());
  }
  auto it = std::lower_bound(byID_.begin(), byID_.end(), std::pair<int64_t, size_t>{id, 0});
  if (it == byID_.end() || it->first != id) return std::nullopt;
  return it->second;
}

void ParkCover::refresh() {
  if (!running_ || !Engine::running()) {
    for (auto& [id, p] : panels_) p.panel->orderOut();
    return;
  }
  // The list's room is taken for this refresh and handed back at its end, so a refresh that
  // started inside this one would make its own.
  std::vector<Win> windows = std::move(listRoom_);
  layerZeroWindows(windows);
  // One index serves every display and every lookup of this refresh: the placement stays
  // n log n in the windows.
  const ListIndex index(windows);
  std::set<DisplayID> present;
  for (const Screen& s : screens()) {
    present.insert(s.id);
    update(s, windows, index);
  }
  listRoom_ = std::move(windows);
  for (auto it = panels_.begin(); it != panels_.end();) {
    if (present.contains(it->first)) {
      ++it;
      continue;
    }
    it->second.panel->orderOut();
    strips_.erase(it->first);
    it = panels_.erase(it);
  }
}

std::optional<WindowID> ParkCover::coverWindow(DisplayID display) const {
  auto it = panels_.find(display);
  if (it == panels_.end() || !it->second.panel->visible()) return std::nullopt;
  return it->second.panel->number();
}

// ---- The hooks of a switch ----

std::vector<WindowID> ParkCover::cornerIncoming(
    const std::vector<std::pair<WindowID, Rect>>& windows, std::optional<WindowID> front) {
  bool anyVisible = std::any_of(panels_.begin(), panels_.end(),
                                [](const auto& e) { return e.second.panel->visible(); });
  if (!running_ || !anyVisible || areas_.empty()) return {};
  return closeAndOrder(windows, front);
}

std::vector<WindowID> ParkCover::closeAndOrder(
    const std::vector<std::pair<WindowID, Rect>>& windows, std::optional<WindowID> front) {
  // The first frame of a window listed twice wins. Most requests list each window once, which a
  // sorted copy tells without a node per window.
  std::vector<WindowID> ids;
  std::vector<Rect> frames;
  ids.reserve(windows.size());
  for (const auto& [id, frame] : windows) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) == ids.end()) {
    ids.clear();
    frames.reserve(windows.size());
    for (const auto& [id, frame] : windows) {
      ids.push_back(id);
      frames.push_back(frame);
    }
  } else {
    ids.clear();
    std::set<WindowID> seen;
    for (const auto& [id, frame] : windows) {
      if (!seen.insert(id).second) continue;
      ids.push_back(id);
      frames.push_back(frame);
    }
  }
  std::vector<bool> member(ids.size(), false);
  bool any = false;
  for (size_t i = 0; i < ids.size(); ++i) {
    for (const auto& [d, area] : areas_) {
      if (frames[i].intersects(area)) member[i] = true;
    }
    any = any || member[i];
  }
  if (!any) return {};
  std::unordered_map<int64_t, int64_t> mru;
  const auto& history = WindowTracker::shared().windowMRU();
  for (size_t i = 0; i < history.size(); ++i) mru.emplace(history[i], static_cast<int64_t>(i));
  // The stack is listed only for a window the focus history does not know.
  std::vector<Win> stack;
  std::optional<ListIndex> listed;
  std::vector<OrderKey> keys;
  for (WindowID id : ids) {
    if (front && id == *front) {
      keys.emplace_back(-1, -1);
    } else if (auto m = mru.find(id); m != mru.end()) {
      keys.emplace_back(0, m->second);
    } else {
      if (!listed) {
        layerZeroWindows(stack);
        listed.emplace(stack);
      }
      auto l = listed->find(id);
      keys.emplace_back(1, l ? static_cast<int64_t>(*l) : INT64_MAX);
    }
  }
  std::vector<size_t> members = CoverGeometry::closeInFront(frames, keys, member);
  std::stable_sort(members.begin(), members.end(),
                   [&](size_t a, size_t b) { return keys[b] < keys[a]; });
  std::vector<WindowID> out;
  double t = now();
  for (size_t i : members) {
    sortAsked_[ids[i]] = t;
    out.push_back(ids[i]);
  }
  return out;
}

void ParkCover::willShow(const std::vector<std::pair<WindowID, Rect>>& shown,
                         const std::vector<WindowID>& parking, bool adding) {
  if (!running_ || panels_.empty() || (shown.empty() && parking.empty())) return;
  double t = now();
  bool merge = adding && t < incomingUntil_;
  if (!merge) {
    gone_.clear();
    goneTimes_.clear();
    plat::LockGuard guard(sentLock);
    sentIDs.clear();
  }
  // The first frame of a window listed twice is the one it lands at; one added to a record that
  // holds replaces the frame known before.
  std::vector<std::pair<int64_t, Rect>> frames;
  frames.reserve(shown.size() + (merge ? incomingIDs_.size() : 0));
  for (const auto& [id, frame] : shown) frames.emplace_back(id, frame);
  if (merge) {
    for (size_t i = 0; i < incomingIDs_.size(); ++i)
      frames.emplace_back(incomingIDs_[i], incomingFrames_[i]);
    outgoing_.insert(outgoing_.end(), parking.begin(), parking.end());
  } else {
    outgoing_.assign(parking.begin(), parking.end());
  }
  std::stable_sort(frames.begin(), frames.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  incomingIDs_.clear();
  incomingFrames_.clear();
  for (const auto& [id, frame] : frames) {
    if (!incomingIDs_.empty() && incomingIDs_.back() == id) continue;
    incomingIDs_.push_back(id);
    incomingFrames_.push_back(frame);
  }
  incoming_.clear();
  for (size_t i = 0; i < incomingIDs_.size(); ++i) incoming_.insert(incomingIDs_[i], i);
  std::sort(outgoing_.begin(), outgoing_.end());
  outgoing_.erase(std::unique(outgoing_.begin(), outgoing_.end()), outgoing_.end());
  incomingUntil_ = t + kRecordValid;
  refresh();
  std::vector<WindowID> watched;
  watched.reserve(incomingIDs_.size() + outgoing_.size());
  for (int64_t id : incomingIDs_) watched.push_back(static_cast<WindowID>(id));
  for (int64_t id : outgoing_) watched.push_back(static_cast<WindowID>(id));
  watchFast(std::move(watched));
}

void ParkCover::watchFast(std::vector<WindowID> ids) {
  fastIDs_ = std::move(ids);
  fastUntil_ = now() + kFastWatch;
  fastSignature(fastLast_);
  if (fastTimer_) return;
  std::weak_ptr<bool> alive = alive_;
  fastTimer_ = plat::mainLoop().repeating(
      kFastTick, 0, plat::kCommonModes,
      [this, alive] {
        if (auto a = alive.lock(); !a || !*a) return;
        if (now() < fastUntil_) {
          serviceWatch();
        } else {
          fastTimer_.reset();
        }
      },
      "ParkCover.fast");
}

void ParkCover::fastSignature(FastSignature& out) {
  out.windows.clear();
  out.covers.clear();
  // Only the frames: a watch of a large switch reads hundreds of windows every tick.
  if (auto frames = plat::windowServer().frames(fastIDs_)) {
    out.windows.reserve(frames->size());
    for (const auto& [id, frame] : *frames) {
      out.windows.push_back({static_cast<int64_t>(id), static_cast<int64_t>(frame.minX()),
                             static_cast<int64_t>(frame.minY())});
    }
  }
  for (const auto& [id, p] : panels_) {
    if (!p.panel->visible()) continue;
    auto above = plat::windowServer().above(p.panel->number());
    int64_t n = above ? static_cast<int64_t>(above->size()) : -1;
    out.covers.emplace_back(static_cast<int64_t>(p.panel->number()), n);
  }
}

bool ParkCover::FastSignature::same(const FastSignature& other) const {
  if (covers != other.covers) return false;
  if (windows == other.windows) return true;
  // The same request is described in the same order: a reading whose windows come in the same
  // order differs in a place, and only one in another order is compared by number.
  if (windows.size() != other.windows.size()) return false;
  if (std::equal(windows.begin(), windows.end(), other.windows.begin(),
                 [](const auto& x, const auto& y) { return x[0] == y[0]; })) {
    return false;
  }
  auto a = windows, b = other.windows;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

const Rect* ParkCover::incomingFrame(int64_t id) const {
  const size_t* place = incoming_.find(id);
  return place ? &incomingFrames_[*place] : nullptr;
}

std::optional<double> ParkCover::goneAt(int64_t id) const {
  const size_t* place = gone_.find(id);
  if (!place) return std::nullopt;
  return goneTimes_[*place];
}

void ParkCover::noteSent(const std::vector<WindowID>& ids) {
  plat::LockGuard guard(sentLock);
  sentIDs.insert(sentIDs.end(), ids.begin(), ids.end());
}

void ParkCover::serviceWatch() {
  std::vector<WindowID> taken;
  {
    plat::LockGuard guard(sentLock);
    taken.swap(sentIDs);
  }
  if (!taken.empty()) parked(taken);
  if (running_ && now() < fastUntil_) {
    fastSignature(fastNow_);
    if (!fastNow_.same(fastLast_)) {
      std::swap(fastLast_, fastNow_);
      refresh();
    }
  }
}

void ParkCover::parked(const std::vector<WindowID>& ids) {
  if (!running_ || ids.empty()) return;
  double t = now();
  // The windows not seen parking before join the sorted list together, in one merge.
  bool fresh = false;
  for (WindowID id : ids) {
    if (gone_.insert(id, goneTimes_.size()).second) {
      goneTimes_.push_back(t);
      fresh = true;
    }
  }
  if (!fresh) return;
  refresh();
  std::weak_ptr<bool> alive = alive_;
  plat::mainLoop().postAfter(
      kParkedAgain,
      [this, alive] {
        if (auto a = alive.lock(); a && *a && running_) refresh();
      },
      "ParkCover.parked");
}

void ParkCover::raiseIncoming() {
  if (!running_ || now() >= incomingUntil_ || incomingIDs_.empty() || areas_.empty()) return;
  std::vector<std::pair<WindowID, Rect>> windows;
  windows.reserve(incomingIDs_.size());
  for (size_t i = 0; i < incomingIDs_.size(); ++i)
    windows.emplace_back(static_cast<WindowID>(incomingIDs_[i]), incomingFrames_[i]);
  std::vector<WindowID> order = closeAndOrder(windows, std::nullopt);
  if (order.empty()) return;
  std::vector<plat::AXElement> elements;
  std::vector<WindowID> kept;
  for (WindowID id : order) {
    if (auto e = WindowTracker::shared().element(id)) {
      elements.push_back(*e);
      kept.push_back(id);
    } else {
      sortAsked_.erase(id);
    }
  }
  sortQueue_->async([gate = gate_, elements] {
    plat::LockGuard entered(gate->lock);
    if (!gate->open) return;
    for (const plat::AXElement& e : elements) plat::accessibility().perform(e, plat::ax::kRaise);
  });
  std::string list;
  for (WindowID id : kept) list += (list.empty() ? "" : " ") + std::to_string(id);
  plat::logf(kCoverLog, plat::Level::Default,
             "park cover: raising %d windows coming back into the corner (%{public}@)",
             static_cast<int64_t>(kept.size()), list);
}

}  // namespace vemble
