// The Pie Look & Feel page: the pies' size, reach and animations, the sound volume and the
// trackpad ticks, each written the moment it changes. The desktop has no glass material, so the
// material row is left out, and so is every word about it.

#include <algorithm>
#include <cmath>

#include "settings/PageModels.h"
#include "settings/Pages.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {

using plat::FormEvent;
using plat::FormNode;
using Style = FormNode::Style;

// The scale at which the Size slider stands at 1. The setting stores the absolute scale, the
// slider works in multiples of this one, so its range of 0.8 to 1.2 means stored scales of 0.88 to
// 1.32.
constexpr double kDefaultScale = 1.1;

// Draws from member copies of the settings: `appeared` loads them, `body` reads only them, and
// `act` updates a copy, stores it and redraws. The "look." ids in `body` must match those tested
// in `act`.
class PieLookPage final : public SettingsPage {
 public:
  using SettingsPage::SettingsPage;

  // The redraw comes last, so that `body` shows the stored values instead of the members' initial
  // ones.
  void appeared() override {
    SettingsManager& s = SettingsManager::shared();
    scale_ = s.pieMenuScale();
    animations_ = s.pieMenuAnimations();
    volume_ = s.soundVolume();
    haptics_ = s.haptics();
    // The setting holds a reach value, the slider a stop's index. This converts one way and `act`
    // converts back through `pieReachStops()`, so the slider's steps stay even whatever the values
    // are.
    reachStop_ = PageModels::reachStop(s.pieReach());
    redraw();
  }

  FormNode body() override {
    using namespace form;
    FormNode reach;
    reach.kind = FormNode::Kind::slider;
    reach.id = "look.reach";
    reach.text = "Reach";
    reach.detail = PageModels::reachLabel(static_cast<int>(reachStop_));
    reach.value = reachStop_;
    reach.lower = 0;
    // Eight stops, 0 to 7. The limit must agree with the clamp in `act`, whose result indexes
    // `pieReachStops()`.
    reach.upper = 7;
    reach.step = 1;
    FormNode page = column();
    page.children.push_back(form::section(
        "",
        {PageModels::percentSlider("look.size", "Size", scale_ / kDefaultScale, 0.8, 1.2), reach,
         toggle("look.animations", "Animations", animations_)},
        {label("Reach is how far past the ring the pointer still picks an item: all the way left, "
               "only on the ring; all the way right, anywhere in that direction. Animations "
               "covers the pie growing in and fading out, the highlight sliding between items and "
               "items moving as you drag them. The pie works from its first frame either way. "
               "Reduce Motion in System Settings turns them off too.",
               Style::caption)}));
    page.children.push_back(form::section(
        "Sound & Haptics",
        {PageModels::percentSlider("look.volume", "Volume", volume_, 0, 1),
         toggle("look.haptics", "Trackpad haptics", haptics_)},
        {label("Sounds play when a pie opens, as you move between items, and when you choose or "
               "delete. 0% is silent. Trackpad haptics tick as the selection lands on a new item.",
               Style::caption)}));
    return page;
  }

  // An unchanged slider value returns true, since the event was this page's, but skips both the
  // write and the redraw. The toggles write each time. An unknown id returns false and changes
  // nothing.
  bool act(const FormEvent& e) override {
    plat::Defaults& d = SettingsManager::shared().defaults();
    if (e.id == "look.size") {
      // Clamped in slider units before scaling: 1.3 becomes 1.2 and is stored as about 1.32. The
      // same slider value gives the same product again, so the exact comparison below catches
      // repeats.
      const double scale = std::clamp(e.value, 0.8, 1.2) * kDefaultScale;
      if (scale == scale_) return true;
      scale_ = scale;
      d.set("pieMenuScale", scale_);
    } else if (e.id == "look.reach") {
      // Rounded first, then clamped, to get a whole index in range: 4.6 gives 5, and 7.8 rounds to
      // 8 and is held at 7.
      const double stop = std::clamp(std::round(e.value), 0.0, 7.0);
      if (stop == reachStop_) return true;
      reachStop_ = stop;
      SettingsManager::shared().setPieReach(
          SettingsManager::pieReachStops().at(static_cast<size_t>(stop)));
    } else if (e.id == "look.animations") {
      animations_ = e.value != 0;
      d.set("pieMenuAnimations", animations_);
    } else if (e.id == "look.volume") {
      const double volume = std::clamp(e.value, 0.0, 1.0);
      if (volume == volume_) return true;
      volume_ = volume;
      d.set("soundVolume", volume_);
    } else if (e.id == "look.haptics") {
      haptics_ = e.value != 0;
      d.set("haptics", haptics_);
    } else {
      return false;
    }
    // Reached only after a branch has stored something. It also brings the Reach slider's text up
    // to date, as `body` works that out from the stop.
    redraw();
    return true;
  }

 private:
  double scale_ = kDefaultScale, volume_ = 0.5, reachStop_ = 5;
  bool animations_ = true, haptics_ = true;
};

}  // namespace

std::unique_ptr<SettingsPage> makePieLookPage(std::function<void()> redraw) {
  return std::make_unique<PieLookPage>(std::move(redraw));
}

}  // namespace vemble
