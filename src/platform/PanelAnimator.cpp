#include "platform/PanelAnimator.h"

#include <algorithm>
#include <vector>

namespace vemble::plat {

namespace {

ScreenRect mixRect(const ScreenRect& a, const ScreenRect& b, double p) {
  return {anim::mix(a.x, b.x, p), anim::mix(a.y, b.y, p), anim::mix(a.w, b.w, p),
          anim::mix(a.h, b.h, p)};
}

}  // namespace

PanelAnimator::PanelAnimator(Clock& clock, MainLoop& main, Show show, double framePeriod, Note note)
    : clock_(clock),
      main_(main),
      show_(std::move(show)),
      period_(framePeriod),
      note_(std::move(note)) {}

PanelAnimator::~PanelAnimator() {
  for (auto& [key, r] : running_)
    if (r.end) r.end->cancel();
}

void PanelAnimator::run(Panel& panel, PanelAnimation a) {
  // A replacement starts where the replaced one is now.
  const Presented from = presented(panel);
  Key key{&panel, a.key};
  auto it = running_.find(key);
  const bool replaces = it != running_.end();
  if (replaces) {
    // What the replaced one moved and this one does not stays where it is now.
    if (it->second.frame && !a.frame) panel.setFrame(from.frame);
    if (it->second.alpha && !a.alpha) panel.setAlpha(from.alpha);
    it->second.end->cancel();
    running_.erase(it);
  }
  Running r;
  r.panel = &panel;
  r.start = clock_.media();
  r.seconds = std::max(0.0, a.seconds);
  r.timing = a.timing;
  r.from = from;
  r.frame = a.frame;
  r.alpha = a.alpha;
  r.serial = ++serial_;
  if (note_) note_(replaces ? "replace" : "start", panel, a.key);
  if (a.frame) panel.setFrame(*a.frame);
  if (a.alpha) panel.setAlpha(*a.alpha);
  std::weak_ptr<bool> alive = alive_;
  Panel* target = &panel;
  const uint64_t serial = r.serial;
  r.end = main_.postAfter(
      r.seconds,
      [this, alive, target, name = a.key, serial, done = std::move(a.done)] {
        if (!alive.lock()) return;
        auto found = running_.find(Key{target, name});
        if (found == running_.end() || found->second.serial != serial) return;
        finish(*target, name, serial);
        if (done) done();
      },
      "animation end");
  running_.emplace(std::move(key), std::move(r));
  if (show_) show_(panel, presented(panel));
  updateTicker();
}

void PanelAnimator::finish(Panel& panel, const std::string& key, uint64_t) {
  running_.erase(Key{&panel, key});
  if (note_) note_("complete", panel, key);
  if (show_) show_(panel, presented(panel));
  updateTicker();
}

void PanelAnimator::remove(Panel& panel, const std::string& key) {
  auto it = running_.find(Key{&panel, key});
  if (it == running_.end()) return;
  // Stopped where it is: the presented values become the model.
  const Presented now = presented(panel);
  it->second.end->cancel();
  const bool frame = it->second.frame.has_value(), alpha = it->second.alpha.has_value();
  running_.erase(it);
  if (note_) note_("remove", panel, key);
  if (frame) panel.setFrame(now.frame);
  if (alpha) panel.setAlpha(now.alpha);
  if (show_) show_(panel, presented(panel));
  updateTicker();
}

Presented PanelAnimator::presented(const Panel& panel) const {
  Presented out{panel.frame(), panel.alpha()};
  const double now = clock_.media();
  uint64_t frameSerial = 0, alphaSerial = 0;
  for (auto it = running_.lower_bound(Key{&panel, std::string()});
       it != running_.end() && it->first.first == &panel; ++it) {
    const Running& r = it->second;
    const double p = anim::progress(r.timing, now - r.start, r.seconds);
    if (r.frame && r.serial > frameSerial) {
      frameSerial = r.serial;
      out.frame = mixRect(r.from.frame, *r.frame, p);
    }
    if (r.alpha && r.serial > alphaSerial) {
      alphaSerial = r.serial;
      out.alpha = anim::mix(r.from.alpha, *r.alpha, p);
    }
  }
  return out;
}

bool PanelAnimator::running(const Panel& panel, const std::string& key) const {
  return running_.contains(Key{&panel, key});
}

void PanelAnimator::forget(const Panel& panel) {
  for (auto it = running_.lower_bound(Key{&panel, std::string()});
       it != running_.end() && it->first.first == &panel;) {
    it->second.end->cancel();
    it = running_.erase(it);
  }
  updateTicker();
}

void PanelAnimator::tick() {
  std::vector<Panel*> panels;
  for (auto& [key, r] : running_)
    if (panels.empty() || panels.back() != r.panel) panels.push_back(r.panel);
  for (Panel* p : panels) show_(*p, presented(*p));
}

void PanelAnimator::updateTicker() {
  if (!show_ || !(period_ > 0)) return;
  if (running_.empty()) {
    ticker_.reset();
  } else if (!ticker_) {
    std::weak_ptr<bool> alive = alive_;
    ticker_ = main_.repeating(
        period_, 0, kCommonModes,
        [this, alive] {
          if (alive.lock()) tick();
        },
        "animation frame");
  }
}

}  // namespace vemble::plat
