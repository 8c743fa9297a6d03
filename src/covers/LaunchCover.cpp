/*
 * Puts a panel with an application's icon over the place where its window is expected and takes it
 * away again. show sets pid_, which marks a cover still waiting for its window; windowAppeared and
 * dismiss clear it and lead to fade, and the timeout goes through dismiss. The panel is made on
 * first use and then kept, ordered out between covers. Delayed calls test alive_ before they touch
 * the object. show can take over a panel that is still fading, because the end of a fade orders it
 * out just when pid_ is empty.
 */
#include "covers/LaunchCover.h"

#include <algorithm>

#include "platform/Platform.h"
#include "platform/Screens.h"

namespace vemble {

namespace {

constexpr double kMinSide = 80, kIconCap = 96, kTimeout = 2.0, kMorphDelay = 0.05, kFade = 0.22;
constexpr double kCorner = 16;
// The window background colour of each appearance.
constexpr uint32_t kLightBackground = 0xffececec, kDarkBackground = 0xff323232;

Rect iconFrame(Size size) {
  // A third of the shorter side, at most 96: a size of 300 by 240 gives an icon of 80 at 110,80.
  double side = std::min({size.w / 3, size.h / 3, kIconCap});
  return {(size.w - side) * 0.5, (size.h - side) * 0.5, side, side};
}

}  // namespace

LaunchCover::~LaunchCover() {
  // Ended first, so a callback that still comes does nothing.
  alive_.end();
  if (timeout_) timeout_->cancel();
  if (activationCheck_) activationCheck_->cancel();
}

LaunchCover& LaunchCover::shared() {
  return plat::services().get<LaunchCover>();
}

double LaunchCover::primaryHeight() const {
  auto screens = plat::screens().screens();
  return screens.empty() ? 0 : screens.front().frame.height();
}

void LaunchCover::makePanel() {
  plat::PanelSpec spec;
  spec.level = plat::panelLevel::kFloating;
  spec.ignoresMouse = true;
  spec.hasShadow = true;
  spec.collection = plat::collection::kAllSpaces | plat::collection::kTransient |
                    plat::collection::kIgnoresCycle | plat::collection::kFullScreenAuxiliary;
  panel_ = plat::panels().make(spec);
  plat::Layer& root = panel_->rootLayer();
  root.set(plat::LayerProp::CornerRadius, kCorner);
  root.setContinuousCorners(true);
  root.setClips(true);
  // show and fade use this layer without testing for it, so it has to exist under this name.
  root.add("icon");
}

bool LaunchCover::show(const plat::AppInfo& app, const std::vector<Rect>& over) {
  auto screens = plat::screens().screens();
  if (screens.empty() || over.empty()) return false;
  Rect u = Rect::null();
  for (const Rect& r : over) u = u.united(r);
  double h = screens.front().frame.height();
  ScreenRect r = toScreen(u, h);
  const plat::ScreenInfo* target = &screens.front();
  for (const plat::ScreenInfo& s : screens) {
    if (s.frame.intersects(r)) {
      target = &s;
      break;
    }
  }
  ScreenRect c = r.intersection(target->visibleFrame);
  if (c.isNull() || !(c.width() > kMinSide) || !(c.height() > kMinSide)) return false;
  if (!panel_) makePanel();
  // A repeated show for the same waiting process keeps an activation already seen; another process
  // starts without one.
  if (!pid_ || *pid_ != app.pid) activated_ = false;
  pid_ = app.pid;
  plat::Layer& root = panel_->rootLayer();
  plat::Layer& icon = *root.find("icon");
  icon.setImage(plat::apps().icon(app.pid).value_or(plat::Image{}));
  // A fade still running would go on changing the frame and alpha set below.
  plat::animator().remove(*panel_, "launchCover");
  panel_->setFrame(c);
  bool dark = plat::apps().self().darkAppearance();
  panel_->setDark(dark);
  root.setBackground(gfx::Rgba::argb(dark ? kDarkBackground : kLightBackground));
  icon.setFrame(iconFrame(c.size()));
  panel_->setAlpha(1.0);
  panel_->orderFront();
  panel_->display();
  if (timeout_) timeout_->cancel();
  std::weak_ptr<bool> alive = alive_;
  timeout_ = plat::mainLoop().postAfter(
      kTimeout,
      [this, alive] {
        if (auto a = alive.lock(); a && *a) dismiss();
      },
      "LaunchCover.timeout");
  return true;
}

void LaunchCover::windowAppeared(Pid pid, const std::optional<Rect>& frame) {
  if (!pid_ || *pid_ != pid || !panel_ || !panel_->visible()) return;
  // Cleared before the delay, so the activation of another application no longer dismisses the
  // cover and it can still morph.
  pid_.reset();
  std::weak_ptr<bool> alive = alive_;
  plat::mainLoop().postAfter(
      kMorphDelay,
      [this, alive, frame] {
        if (auto a = alive.lock(); !a || !*a) return;
        if (plat::screens().screens().empty()) return;
        fade(frame);
      },
      "LaunchCover.morph");
}

void LaunchCover::noteActivation(Pid pid) {
  if (!pid_) return;
  if (*pid_ == pid) {
    activated_ = true;
  } else {
    dismiss();
  }
}

void LaunchCover::expectActivation(double within) {
  if (activationCheck_) activationCheck_->cancel();
  std::weak_ptr<bool> alive = alive_;
  activationCheck_ = plat::mainLoop().postAfter(
      within,
      [this, alive] {
        if (auto a = alive.lock(); !a || !*a) return;
        if (!activated_) dismiss();
      },
      "LaunchCover.activation");
}

void LaunchCover::dismiss() {
  pid_.reset();
  // The pending activation check is stopped too, so it cannot dismiss a later cover.
  if (activationCheck_) activationCheck_->cancel(), activationCheck_.reset();
  fade(std::nullopt);
}

void LaunchCover::fade(const std::optional<Rect>& target) {
  if (timeout_) timeout_->cancel(), timeout_.reset();
  if (!panel_ || !panel_->visible()) return;
  plat::PanelAnimation a;
  a.key = "launchCover";
  a.seconds = kFade;
  a.timing = anim::Timing::easeOut();
  a.alpha = 0;
  if (target) {
    ScreenRect to = toScreen(*target, primaryHeight());
    a.frame = to;
    // The icon is given its place for the final size, while the panel's own frame is animated.
    panel_->rootLayer().find("icon")->setFrame(iconFrame(to.size()));
  }
  std::weak_ptr<bool> alive = alive_;
  a.done = [this, alive] {
    if (auto l = alive.lock(); !l || !*l) return;
    if (!pid_) panel_->orderOut();
  };
  plat::animator().run(*panel_, std::move(a));
}

std::optional<WindowID> LaunchCover::window() const {
  if (!panel_ || !panel_->visible()) return std::nullopt;
  return panel_->number();
}

}  // namespace vemble
