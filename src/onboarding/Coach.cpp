#include "onboarding/Coach.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "onboarding/CoachCards.h"
#include "platform/Clock.h"
#include "platform/InputDevices.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/Services.h"
#include "platform/StatusItem.h"

namespace vemble {

namespace {

constexpr std::string_view kCoachLog = "Onboarding";

std::string sizeText(Size s) {
  char b[64];
  std::snprintf(b, sizeof b, "{%g, %g}", s.w, s.h);
  return b;
}

std::string rectText(const ScreenRect& r) {
  char b[96];
  std::snprintf(b, sizeof b, "{{%g, %g}, {%g, %g}}", r.x, r.y, r.w, r.h);
  return b;
}

// The screen under the pointer, else the main one, else the first; none without screens.
std::optional<ScreenRect> visibleUnderPointer() {
  std::vector<plat::ScreenInfo> screens = plat::screens().screens();
  if (screens.empty()) return std::nullopt;
  const ScreenPoint mouse = plat::screens().mouseLocation();
  for (const plat::ScreenInfo& s : screens)
    if (s.frame.contains(mouse)) return s.visibleFrame;
  if (auto main = plat::screens().mainScreen(); main && *main < screens.size())
    return screens[*main].visibleFrame;
  return screens.front().visibleFrame;
}

}  // namespace

// ---- The card ----

CoachCard::~CoachCard() {
  click_.reset();
  frames_.reset();
  if (panel_) plat::animator().remove(*panel_, "fade");
}

void CoachCard::make() {
  plat::PanelSpec spec;
  spec.level = plat::panelLevel::kFloating;
  spec.ignoresMouse = false;
  // The user's applications keep the keyboard while the card shows.
  spec.canBecomeKey = false;
  spec.hasShadow = true;
  spec.collection = plat::collection::kAllSpaces | plat::collection::kIgnoresCycle |
                    plat::collection::kFullScreenAuxiliary;
  panel_ = plat::panels().make(spec);
  panel_->setFrame({0, 0, tour::card::kFallback.w, tour::card::kFallback.h});
  std::weak_ptr<int> alive = alive_;
  click_ = panel_->onClick([this, alive](Point at) {
    if (alive.lock()) clicked(at);
  });
}

bool CoachCard::visible() const {
  return panel_ && panel_->visible() && !hiding_;
}

void CoachCard::face() {
  if (!view_) {
    face_.reset();
    return;
  }
  face_ = std::make_shared<coachdraw::CardChrome>(
      stepCard(*view_, model_, !light_, &view_->launchAtLogin), !light_);
}

void CoachCard::show(View view, Placement placement, ScreenPoint at) {
  shown_.push_back(view.card);
  view_ = std::move(view);
  ++shows_;
  if (!panel_) make();
  if (hiding_) {
    // A card asked for while the last one fades out fades in afresh.
    plat::animator().remove(*panel_, "fade");
    panel_->orderOut();
    panel_->setAlpha(1);
    hiding_ = false;
  }
  const bool dark = OverlayLook::isDark();
  light_ = !dark;
  panel_->setDark(dark);
  face();
  panel_->setContent(face_);

  const Size size = tour::measuredCardSize(face_ ? face_->idealSize(0) : Size{});
  // A refit still queued for the card before measured that card: this one's size stands.
  reported_ = size;
  plat::logf(kCoachLog, plat::Level::Default, "coach card: %{public}@",
             std::string(tour::cardTitle(view_->card)));
  const bool wasVisible = panel_->visible();
  const ScreenRect before = panel_->frame();
  panel_->setFrame({before.x, before.maxY() - size.h, size.w, size.h});
  placement_ = placement;
  point_ = at;
  place(placement, at, wasVisible);
  display();
  if (wasVisible) {
    shadow_.update(*panel_, tour::card::kRadius, light_, 0);
    return;
  }
  const ScreenRect f = panel_->frame();
  plat::animator().remove(*panel_, "fade");
  panel_->setFrame({f.x, f.y - tour::card::kRise, f.w, f.h});
  panel_->setAlpha(0);
  panel_->orderFront();
  shadow_.update(*panel_, tour::card::kRadius, light_, 0);
  if (plat::Panel* s = shadow_.panel(); s && light_) s->setAlpha(0);
  // The rise starts on the next turn, once the window is up where it starts: a real desktop
  // maps it at the frame it had when it was ordered in.
  std::weak_ptr<int> alive = alive_;
  const uint64_t serial = ++shows_;
  plat::mainLoop().post(
      [this, alive, f, serial] {
        if (!alive.lock() || serial != shows_ || !panel_ || hiding_ || !panel_->visible()) return;
        plat::PanelAnimation in;
        in.key = "fade";
        in.seconds = tour::card::kFadeIn;
        in.timing = anim::Timing::easeOut();
        in.frame = f;
        in.alpha = 1;
        plat::animator().run(*panel_, in);
        if (plat::Panel* s = shadow_.panel(); s && light_) {
          plat::PanelAnimation sin;
          sin.key = "fade";
          sin.seconds = tour::card::kFadeIn;
          sin.timing = anim::Timing::easeOut();
          sin.alpha = 1;
          plat::animator().run(*s, sin);
        }
      },
      "coach card fade in");
}

void CoachCard::place(Placement placement, ScreenPoint at, bool animated) {
  if (!panel_) return;
  std::optional<ScreenRect> vf = visibleUnderPointer();
  if (!vf) return;
  std::optional<ScreenRect> status;
  if (placement == Placement::belowMenuBar) status = plat::statusItem().buttonWindowFrame();
  const ScreenRect now = panel_->frame();
  ScreenPoint o = tour::cardOrigin(placement, now.size(), *vf, status, at);
  if (avoid_) o = tour::clearOf(o, now.size(), *vf, *avoid_);
  const ScreenRect next{o.x, o.y, now.w, now.h};
  if (next == now) return;
  plat::logf(kCoachLog, plat::Level::Info, "coach card at %{public}@", rectText(next));
  if (animated) {
    plat::PanelAnimation move;
    move.key = "frame";
    move.seconds = tour::card::kMove;
    move.frame = next;
    plat::animator().run(*panel_, move);
  } else {
    panel_->setFrame(next);
  }
  shadow_.update(*panel_, tour::card::kRadius, light_, 0);
}

void CoachCard::avoid(std::optional<ScreenRect> area) {
  if (avoid_ == area) return;
  avoid_ = area;
  if (visible()) place(placement_, point_, true);
}

void CoachCard::hide() {
  if (!visible() || hiding_) return;
  hiding_ = true;
  plat::Panel& panel = *panel_;
  plat::PanelAnimation out;
  out.key = "fade";
  out.seconds = tour::card::kFadeOut;
  out.alpha = 0;
  std::weak_ptr<int> alive = alive_;
  out.done = [this, alive] {
    if (!alive.lock() || !panel_) return;
    hiding_ = false;
    panel_->orderOut();
    panel_->setAlpha(1);
  };
  plat::animator().run(panel, out);
  if (plat::Panel* s = shadow_.panel(); s && light_) {
    plat::PanelAnimation sout;
    sout.key = "fade";
    sout.seconds = tour::card::kFadeOut;
    sout.alpha = 0;
    plat::animator().run(*s, sout);
  }
}

void CoachCard::contentChanged() {
  if (!face_) return;
  // Drawn again from the model as it is now; measured again for a refit.
  if (visible()) display();
  refit(face_->idealSize(0));
}

void CoachCard::refit(Size reported) {
  reported_ = reported;
  if (refitQueued_) return;
  refitQueued_ = true;
  std::weak_ptr<int> alive = alive_;
  plat::mainLoop().post(
      [this, alive] {
        if (!alive.lock()) return;
        refitQueued_ = false;
        fitNow();
      },
      "coach card refit");
}

void CoachCard::fitNow() {
  if (!visible()) return;  // a hidden card is measured afresh by its next show
  const ScreenRect now = panel_->frame();
  std::optional<Size> next = tour::refitSize(reported_, now.size());
  if (!next) return;
  plat::logf(kCoachLog, plat::Level::Info, "coach card refit %{public}@ -> %{public}@",
             sizeText(now.size()), sizeText(*next));
  panel_->setFrame({now.x, now.maxY() - next->h, next->w, next->h});
  place(placement_, point_, false);
  display();
  shadow_.update(*panel_, tour::card::kRadius, light_, 0);
}

void CoachCard::clicked(Point at) {
  if (!panel_ || !face_) return;
  const std::shared_ptr<const coachdraw::CardChrome> face = face_;  // an action may replace it
  if (face->click(at, panel_->frame().size())) return;
  for (const tour::CardButton& b : face->buttons(panel_->frame().size()))
    if (b.rect.contains(at)) {
      press(b.action);
      return;
    }
}

std::optional<ScreenRect> CoachCard::buttonFrame(const std::string& action) const {
  if (!visible() || !face_) return std::nullopt;
  const ScreenRect f = panel_->frame();
  for (const tour::CardButton& b : face_->buttons(f.size()))
    if (b.action == action)
      // The card's points run down from its top-left corner; the screen's up from the bottom.
      return ScreenRect{f.x + b.rect.x, f.maxY() - b.rect.maxY(), b.rect.w, b.rect.h};
  return std::nullopt;
}

void CoachCard::display() {
  panel_->display();
  // The first frame comes a frame after this draw, so the draw has told whether anything moves.
  if (frames_ || !face_) return;
  std::weak_ptr<int> alive = alive_;
  frames_ = plat::mainLoop().repeating(
      tour::card::kFramePeriod, 0, plat::kCommonModes,
      [this, alive] {
        if (alive.lock()) frame();
      },
      "coach card frame");
}

void CoachCard::frame() {
  if (!panel_ || !panel_->visible() || !face_) {
    frames_.reset();
    return;
  }
  // A frame may come late, after the motion's end (a busy main thread): it still draws, so that
  // the card shows where its motion ended rather than where the last frame before it left it.
  const bool ended = !face_->moving(plat::clock().media());
  panel_->display();
  if (ended) frames_.reset();
}

bool CoachCard::press(const std::string& action) {
  if (!view_) return false;
  // The finish card's switch flips on the card; Done hands its position on.
  if (action == "login" && view_->done) {
    view_->launchAtLogin = !view_->launchAtLogin;
    if (panel_) display();
    return true;
  }
  if (action == "done" && view_->done) {
    auto done = view_->done;  // ending the tour may replace the card
    done(view_->launchAtLogin);
    return true;
  }
  auto it = view_->actions.find(action);
  if (it == view_->actions.end() || !it->second) return false;
  auto fn = it->second;  // the action may replace the card
  fn();
  return true;
}

// ---- The overlay ----

void CoachOverlay::show(std::vector<tour::Callout> callouts, ScreenRect screen) {
  callouts_ = std::move(callouts);
  if (!panel_) {
    plat::PanelSpec spec;
    spec.level = plat::panelLevel::kCallout;
    spec.ignoresMouse = true;
    spec.canBecomeKey = false;
    spec.hasShadow = false;
    spec.collection = plat::collection::kAllSpaces | plat::collection::kStationary |
                      plat::collection::kIgnoresCycle | plat::collection::kFullScreenAuxiliary;
    panel_ = plat::panels().make(spec);
  }
  if (panel_->frame() != screen) panel_->setFrame(screen);
  const bool dark = OverlayLook::isDark();
  panel_->setDark(dark);
  if (!appeared_) appeared_ = plat::clock().media();
  panel_->setContent(std::make_shared<coachdraw::OverlayView>(callouts_, screen, dark, *appeared_));
  panel_->orderFront();
  panel_->display();
  // The rings swell and fade for as long as they show: drawn again on every pulse frame.
  const bool rings = std::any_of(callouts_.begin(), callouts_.end(),
                                 [](const tour::Callout& c) { return c.ring > 0; });
  if (!rings || plat::systemLook().reduceMotion()) {
    frames_.reset();
    return;
  }
  if (frames_) return;
  std::weak_ptr<int> alive = alive_;
  frames_ = plat::mainLoop().repeating(
      tour::kPulseFramePeriod, 0, plat::kCommonModes,
      [this, alive] {
        if (!alive.lock() || !panel_ || !panel_->visible()) {
          if (alive.lock()) frames_.reset();
          return;
        }
        panel_->display();
      },
      "coach overlay pulse");
}

void CoachOverlay::hide() {
  frames_.reset();
  if (panel_) panel_->orderOut();
}

bool CoachOverlay::visible() const {
  return panel_ && panel_->visible();
}

std::vector<std::string> CoachOverlay::texts() const {
  std::vector<std::string> out;
  if (!visible()) return out;
  for (const tour::Callout& c : callouts_) out.push_back(c.text.value_or(""));
  return out;
}

}  // namespace vemble
