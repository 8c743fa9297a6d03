/*
 * Runs keyed animations of panels and layers as functions of the media clock: a shown value is
 * computed from start time, duration and timing when it is asked for. Starting one records where
 * things show now, sets the model to the target, posts an end entry to the main loop and stores
 * the run in a map ordered by object and key. The end entry erases the run before calling its
 * completion. Replacing or removing reads the presented values while the old run is still stored,
 * because they come from it. A ticker is made only for a backend that shows frames.
 */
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

// Cancels the pending ends without calling their completions.
PanelAnimator::~PanelAnimator() {
  for (auto& [key, r] : running_)
    if (r.end) r.end->cancel();
  for (auto& [key, r] : layers_)
    if (r.end) r.end->cancel();
}

void PanelAnimator::run(Panel& panel, PanelAnimation a) {
  if (reduced()) {
    a.seconds = 0;
    a.timing = anim::Timing::linear();
  }
  // A replacement starts where the replaced one is now.
  const Presented from = presented(panel);
  Key key{&panel, a.key};
  auto it = running_.find(key);
  const bool replaces = it != running_.end();
  if (replaces) {
    // What the replaced one moved and this one does not stays where it is now.
    if (it->second.frame && !a.frame) panel.setFrame(from.frame);
    // For example, a fade from 0 to 1 that is linear and half done has model alpha 1 but shows
    // 0.5; replaced by a frame-only animation, the panel keeps 0.5 instead of jumping to 1.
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
  // Starts at 1, so every run beats the initial 0 in presented(). Panels and layers share the
  // counter.
  r.serial = ++serial_;
  if (note_) note_(replaces ? "replace" : "start", panel, a.key);
  // The model jumps to the targets; a panel already there is not told again (a card shown anew
  // while it shows, a cover faded in at full alpha).
  if (a.frame && panel.frame() != *a.frame) panel.setFrame(*a.frame);
  if (a.alpha && panel.alpha() != *a.alpha) panel.setAlpha(*a.alpha);
  std::weak_ptr<bool> alive = alive_;
  Panel* target = &panel;
  const uint64_t serial = r.serial;
  // Even with zero seconds the end is a main loop entry, so the completion does not run inside
  // this call. The serial tells this run from a later one stored under the same panel and key.
  r.end = main_.postAfter(
      r.seconds,
      [this, alive, target, name = a.key, serial, done = std::move(a.done)] {
        if (!alive.lock()) return;
        auto found = running_.find(Key{target, name});
        if (found == running_.end() || found->second.serial != serial) return;
        // The run is erased before the completion is called, so the completion may start the same
        // key again without replacing anything.
        finish(*target, name, serial);
        if (done) done();
      },
      "animation end");
  running_.emplace(std::move(key), std::move(r));
  // Called after the run is stored, so the first frame shows the starting values; before that,
  // presented() would give the targets just set on the model.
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
  // Read before the erase, which invalidates the iterator. Only what this animation moved is
  // written back to the model.
  const bool frame = it->second.frame.has_value(), alpha = it->second.alpha.has_value();
  running_.erase(it);
  if (note_) note_("remove", panel, key);
  if (frame) panel.setFrame(now.frame);
  if (alpha) panel.setAlpha(now.alpha);
  if (show_) show_(panel, presented(panel));
  updateTicker();
}

// Starts from the model values and lets running animations override them, frame and alpha
// separately, the highest serial winning. With serial 4 moving the frame and serial 7 only the
// alpha, the frame comes from 4 and the alpha from 7.
Presented PanelAnimator::presented(const Panel& panel) const {
  Presented out{panel.frame(), panel.alpha()};
  const double now = clock_.media();
  uint64_t frameSerial = 0, alphaSerial = 0;
  // The map sorts by panel, then key, and an empty key sorts first, so this finds the panel's
  // first run and the loop ends at the next panel.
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

// Must be called while the panel still exists: runs hold a plain pointer to it, which tick() would
// otherwise go on using.
void PanelAnimator::forget(const Panel& panel) {
  for (auto it = running_.lower_bound(Key{&panel, std::string()});
       it != running_.end() && it->first.first == &panel;) {
    it->second.end->cancel();
    it = running_.erase(it);
  }
  updateTicker();
}

// ---- Layers ----

namespace {

// True only if the recorded lifetime still holds and is the one the layer has now, so a new layer
// at a reused address does not inherit old runs. The order matters: the layer is not touched once
// its recorded lifetime has ended.
bool sameLayer(const std::weak_ptr<bool>& alive, const Layer& layer) {
  auto a = alive.lock();
  return a && *a && a == layer.lifetime().lock();
}

double valueAt(const LayerChange& c, const anim::Timing& timing, double elapsed, double seconds) {
  if (c.values.empty())
    return anim::mix(c.from.value_or(c.to), c.to, anim::progress(timing, elapsed, seconds));
  // Through the values: at the key times of a keyframe timing, else evenly over the eased time.
  if (timing.kind == anim::Timing::Kind::Keyframes) {
    // Plain elapsed time, not eased: 0.1 s into 0.4 s gives 0.25, which is then placed among the
    // key times. A zero duration counts as finished and avoids the division.
    const double t = seconds > 0 ? std::clamp(elapsed / seconds, 0.0, 1.0) : 1.0;
    return anim::keyframes(t, c.values, timing.keyTimes);
  }
  return anim::keyframes(anim::progress(timing, elapsed, seconds), c.values, {});
}

// The model value a change leaves behind; `to` is ignored when there are values to pass through.
double endOf(const LayerChange& c) {
  return c.values.empty() ? c.to : c.values.back();
}

}  // namespace

// Entries are keyed by address, so those of dead layers must go before a lookup could match a new
// layer in the same place.
void PanelAnimator::sweep() {
  for (auto it = layers_.begin(); it != layers_.end();) {
    auto alive = it->second.alive.lock();
    if (alive && *alive) {
      ++it;
      continue;
    }
    it->second.end->cancel();
    it = layers_.erase(it);
  }
}

void PanelAnimator::run(Layer& layer, LayerAnimation a) {
  sweep();
  if (reduced()) {
    a.seconds = 0;
    a.timing = anim::Timing::linear();
  }
  // Each value starts where it shows now.
  for (LayerChange& c : a.changes)
    if (!c.from && c.values.empty()) c.from = presented(layer, c.prop);
  // The missing start values were filled in above, while the group being replaced was still stored
  // and could supply them.
  LayerKey key{&layer, a.key};
  auto it = layers_.find(key);
  const bool replaces = it != layers_.end();
  if (replaces) {
    // What the replaced group moved and this one does not stays where it is now.
    std::vector<std::pair<LayerProp, double>> keep;
    for (const LayerChange& old : it->second.changes)
      if (std::none_of(a.changes.begin(), a.changes.end(),
                       [&](const LayerChange& c) { return c.prop == old.prop; }))
        keep.emplace_back(old.prop, presented(layer, old.prop));
    it->second.end->cancel();
    layers_.erase(it);
    // Written only after the old group is erased, from values read before it. If the old group
    // moved two properties and the new one changes only Opacity, the other stays where it was
    // showing.
    for (auto& [prop, value] : keep) layer.set(prop, value);
  }
  LayerRun r;
  r.layer = &layer;
  r.alive = layer.lifetime();
  r.start = clock_.media();
  r.seconds = std::max(0.0, a.seconds);
  r.timing = a.timing;
  r.changes = a.changes;
  r.serial = ++serial_;
  if (layerNote_) layerNote_(replaces ? "replace" : "start", layer, a.key);
  for (const LayerChange& c : a.changes) layer.set(c.prop, endOf(c));
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<bool> layerAlive = layer.lifetime();
  Layer* target = &layer;
  const uint64_t serial = r.serial;
  r.end = main_.postAfter(
      r.seconds,
      [this, alive, layerAlive, target, name = a.key, serial, done = std::move(a.done)] {
        if (!alive.lock()) return;
        auto found = layers_.find(LayerKey{target, name});
        if (found == layers_.end() || found->second.serial != serial) return;
        layers_.erase(found);
        // The entry is dropped in any case, but for a layer that is gone neither the note nor the
        // completion runs.
        if (!sameLayer(layerAlive, *target)) return;
        if (layerNote_) layerNote_("complete", *target, name);
        target->changed();
        updateTicker();
        if (done) done();
      },
      "layer animation end");
  layers_.emplace(std::move(key), std::move(r));
  // Comes after the group is stored, so a redraw that asks for presented values finds it.
  layer.changed();
  updateTicker();
}

void PanelAnimator::remove(Layer& layer, const std::string& key) {
  sweep();
  auto it = layers_.find(LayerKey{&layer, key});
  if (it == layers_.end()) return;
  // Stopped where it is: the presented values become the model.
  std::vector<std::pair<LayerProp, double>> now;
  for (const LayerChange& c : it->second.changes)
    now.emplace_back(c.prop, presented(layer, c.prop));
  it->second.end->cancel();
  layers_.erase(it);
  if (layerNote_) layerNote_("remove", layer, key);
  for (auto& [prop, value] : now) layer.set(prop, value);
  // A transition stopped half way shows its new content alone.
  if (key == "transition") layer.endTransition();
  updateTicker();
}

double PanelAnimator::presented(const Layer& layer, LayerProp prop) const {
  double out = layer.get(prop);
  const double now = clock_.media();
  uint64_t best = 0;
  for (auto it = layers_.lower_bound(LayerKey{&layer, std::string()});
       it != layers_.end() && it->first.first == &layer; ++it) {
    const LayerRun& r = it->second;
    // Later groups override earlier ones for the property. Within one group the serial is equal
    // and passes, so its last change of the property wins.
    if (r.serial < best || !sameLayer(r.alive, layer)) continue;
    for (const LayerChange& c : r.changes) {
      if (c.prop != prop) continue;
      best = r.serial;
      out = valueAt(c, r.timing, now - r.start, r.seconds);
    }
  }
  return out;
}

bool PanelAnimator::running(const Layer& layer, const std::string& key) const {
  auto it = layers_.find(LayerKey{&layer, key});
  return it != layers_.end() && sameLayer(it->second.alive, layer);
}

void PanelAnimator::transition(Layer& layer, std::shared_ptr<const gfx::View> next,
                               const Transition& how, double seconds, anim::Timing timing,
                               Task done) {
  // The layer gets its new content before the progress value starts. That value has an explicit
  // start of 0, so a transition replacing one at 0.5 begins again at 0 rather than at the
  // presented value.
  layer.beginTransition(std::move(next), how);
  std::weak_ptr<bool> layerAlive = layer.lifetime();
  Layer* target = &layer;
  run(layer, {.key = "transition",
              .seconds = seconds,
              .timing = std::move(timing),
              .changes = {{.prop = LayerProp::Transition, .from = 0.0, .to = 1.0}},
              .done = [layerAlive, target, done = std::move(done)] {
                // The layer drops its transition state before the caller's completion runs, so
                // that completion may begin another transition.
                if (sameLayer(layerAlive, *target)) target->endTransition();
                if (done) done();
              }});
}

void PanelAnimator::tick() {
  // Collected first, so `show_` may start or end animations without disturbing the loop over the
  // map. Runs of one panel are adjacent there, so comparing with the last pointer is enough to
  // show a panel with three animations once per frame.
  std::vector<Panel*> panels;
  for (auto& [key, r] : running_)
    if (panels.empty() || panels.back() != r.panel) panels.push_back(r.panel);
  for (Panel* p : panels) show_(*p, presented(*p));
  sweep();
  const Layer* last = nullptr;
  for (auto& [key, r] : layers_)
    if (r.layer != last) (last = r.layer)->changed();
}

// Called after runs are added or erased. Without `show_` or a positive period there is no ticker,
// and values are sampled when read. A ticker already going is kept, so a new animation does not
// restart the frame interval.
void PanelAnimator::updateTicker() {
  if (!show_ || !(period_ > 0)) return;
  if (!anyRunning()) {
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
