#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/Lifetime.h"
#include "platform/Clock.h"
#include "platform/Panels.h"
#include "platform/RunLoop.h"

namespace vemble::plat {

// The animator every backend shares: keyed animations of panels sampled on the media clock, with
// completions as main-queue entries at their exact end times. A backend that shows frames (a real
// window) passes `show` and a frame period; one that samples when read (the simulated desktop)
// passes neither. `note` hears each start, replacement, removal and completion; `reduceMotion`
// is the system look's setting, asked at each start. [main]
class PanelAnimator final : public Animator {
 public:
  using Show = std::function<void(Panel&, const Presented&)>;
  using Note = std::function<void(std::string_view verb, const Panel&, const std::string& key)>;
  using LayerNote =
      std::function<void(std::string_view verb, const Layer&, const std::string& key)>;
  PanelAnimator(Clock& clock, MainLoop& main, Show show = {}, double framePeriod = 0,
                Note note = {});
  ~PanelAnimator() override;

  void run(Panel& panel, PanelAnimation animation) override;
  void remove(Panel& panel, const std::string& key) override;
  Presented presented(const Panel& panel) const override;
  bool running(const Panel& panel, const std::string& key) const override;
  // A panel going away: its animations end without their completions.
  void forget(const Panel& panel);

  void run(Layer& layer, LayerAnimation animation) override;
  void remove(Layer& layer, const std::string& key) override;
  double presented(const Layer& layer, LayerProp prop) const override;
  bool running(const Layer& layer, const std::string& key) const override;
  void transition(Layer& layer, std::shared_ptr<const gfx::View> next, const Transition& how,
                  double seconds, anim::Timing timing, Task done = {}) override;

  void setReduceMotion(std::function<bool()> reduceMotion) {
    reduceMotion_ = std::move(reduceMotion);
  }
  void setLayerNote(LayerNote note) { layerNote_ = std::move(note); }

 private:
  struct Running {
    Panel* panel = nullptr;
    double start = 0, seconds = 0;
    anim::Timing timing;
    Presented from;
    std::optional<ScreenRect> frame;
    std::optional<double> alpha;
    uint64_t serial = 0;  // start order: the later animation of a property shows
    std::shared_ptr<WorkItem> end;
  };
  using Key = std::pair<const Panel*, std::string>;
  struct LayerRun {
    Layer* layer = nullptr;
    std::weak_ptr<bool> alive;
    double start = 0, seconds = 0;
    anim::Timing timing;
    std::vector<LayerChange> changes;  // with `from` filled in
    uint64_t serial = 0;
    std::shared_ptr<WorkItem> end;
  };
  using LayerKey = std::pair<const Layer*, std::string>;
  void finish(Panel& panel, const std::string& key, uint64_t serial);
  bool reduced() const { return reduceMotion_ && reduceMotion_(); }
  // Drops the animations of layers that are gone.
  void sweep();
  bool anyRunning() const { return !running_.empty() || !layers_.empty(); }
  void tick();
  void updateTicker();

  Clock& clock_;
  MainLoop& main_;
  Show show_;
  double period_;
  Note note_;
  LayerNote layerNote_;
  std::function<bool()> reduceMotion_;
  std::map<Key, Running> running_;
  std::map<LayerKey, LayerRun> layers_;
  uint64_t serial_ = 0;
  Token ticker_;
  Lifetime alive_;
};

}  // namespace vemble::plat
