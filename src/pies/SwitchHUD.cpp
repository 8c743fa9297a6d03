// The switch display: telling a real switch from other notices, showing the card (fade, slide,
// morph of the panel's frame), placing it, hiding it on time or at a click, and the move card
// with its ring.
#include "pies/SwitchHUD.h"

#include <algorithm>
#include <array>
#include <span>

#include "pie/NameCards.h"
#include "pie/draw/CardView.h"
#include "pies/Pies.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/InputDevices.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/Services.h"
#include "platform/WindowServer.h"
#include "tracking/WindowTracker.h"
#include "workspaces/Displays.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// Shared by the card and the ring: they appear on all Spaces, stay put when Spaces change, are
// skipped by window cycling and may lie over full-screen applications.
constexpr uint32_t kHUDCollection = plat::collection::kAllSpaces | plat::collection::kStationary |
                                    plat::collection::kIgnoresCycle |
                                    plat::collection::kFullScreenAuxiliary;
// Used by both show() and hide(), so fading in and fading out are the same named animation of the
// panel.
constexpr const char* kFadeKey = "hud.fade";

// The result counts from 0; the numbers drawn on cards are one higher.
std::optional<size_t> indexOf(const std::vector<Workspace>& list, const Uuid& id) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return i;
  return std::nullopt;
}

// The top edge of the first screen, which moveDone() needs to turn window-server coordinates,
// counted down from the top, into screen coordinates, counted up from the bottom. It is 0 when
// there is no screen.
double primaryHeight() {
  const std::vector<plat::ScreenInfo> screens = plat::screens().screens();
  return screens.empty() ? 0 : screens.front().frame.maxY();
}

}  // namespace

SwitchHUD& SwitchHUD::shared() {
  return plat::services().get<SwitchHUD>();
}

SwitchHUD::~SwitchHUD() = default;

void SwitchHUD::start() {
  started_ = true;
  WorkspaceManager& wm = WorkspaceManager::shared();
  // Starts from the present workspace and switch serial, so the first notice is compared with the
  // real state and not with an empty one.
  seen_ = {wm.activeWorkspaceID(), wm.switchSerial()};
  // Closures that run later hold this weak flag beside the plain pointer and test it before
  // touching a member; once the object is gone the lock fails and they do nothing. The timers and
  // animations below do the same.
  std::weak_ptr<bool> alive = alive_;
  observer_ =
      plat::notes().observe(std::string(activeWorkspaceChanged), [this, alive](const plat::Note&) {
        if (alive.lock() && *alive.lock()) onActiveWorkspaceChanged();
      });
}

// ---- Telling a real switch ----

void SwitchHUD::onActiveWorkspaceChanged() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  HUDCore::Notice notice{wm.activeWorkspaceID(), wm.perDisplay(), wm.switchSerial(),
                         wm.lastSwitchDisplay(), wm.lastSwitchFrom()};
  const HUDCore::Verdict v = HUDCore::tell(seen_, notice);
  // Stored even when the verdict is to show nothing, so the next notice is compared with the
  // latest state.
  seen_ = v.seen;
  if (!v.show) return;
  onScreen_ = v.display;
  const auto& list = wm.workspaces();
  const std::optional<size_t> i = indexOf(list, *notice.active);
  // The workspace is no longer in the list. The waiting move label is dropped too, or it would
  // turn up on the card of some later switch.
  if (!i) {
    moveLabel_.reset();
    return;
  }
  // Stays empty when the verdict names no previous workspace or that one has been removed.
  std::optional<Previous> from;
  if (v.previous)
    if (std::optional<size_t> p = indexOf(list, *v.previous))
      from = Previous{list[*p].name, static_cast<int>(*p) + 1,
                      Pies::paletteColor(list[*p].colorIndex)};
  // A drag hands its card over only when the switch went to the drag's target and in the drag's
  // direction. Otherwise the container drops the follow state before the new card is shown.
  if (drag_ && panel_ && container_) {
    if (drag_->target && *drag_->target == static_cast<int>(*i) &&
        drag_->step == HUDCore::sign(wm.switchStep()))
      container_->handOff();
    else
      container_->resetFollow();
  }
  drag_.reset();
  const Workspace& w = list[*i];
  // A label left by moveStarting() makes this a move card, which takes the label's text in place
  // of the workspace name and the duration for moves. The label is cleared after show(), so it
  // serves one card.
  const bool move = moveLabel_.has_value();
  show(move ? moveLabel_->string() : w.name, static_cast<int>(*i) + 1,
       Pies::paletteColor(w.colorIndex), HUDCore::duration(move), moveLabel_, wm.switchStep(),
       from);
  moveLabel_.reset();
}

// ---- Showing ----

void SwitchHUD::makePanel() {
  // Built at the first card and kept for the later ones, together with the container that draws in
  // its root layer.
  if (panel_) return;
  plat::PanelSpec spec;
  spec.level = plat::panelLevel::kHud;
  // Clicks pass through to what lies below; dismissing the card by a click comes through
  // mouseDown() instead.
  spec.ignoresMouse = true;
  spec.hasShadow = true;
  spec.collection = kHUDCollection;
  spec.dark = true;
  panel_ = plat::panels().make(spec);
  container_ = std::make_unique<HUDContainer>(panel_->rootLayer(), 1, 420, false);
}

// The panel is moved only when its frame differs, but the contents are laid out and drawn each
// time.
void SwitchHUD::setFrame(const ScreenRect& frame) {
  if (panel_->frame() != frame) panel_->setFrame(frame);
  container_->relayout({frame.w, frame.h});
  panel_->display();
}

// Has two ways to bring in a card. With a slide, the contents slide in the container while morph()
// steps the panel's frame by timer; without one, the fade animation carries the frame itself. Both
// end by starting the hide timer and the watch for clicks.
void SwitchHUD::show(const std::string& name, int number, PieColor color, double duration,
                     const std::optional<PieText>& rich, int step,
                     const std::optional<Previous>& from) {
  makePanel();
  const bool dark = OverlayLook::isDark();
  applyDark(dark);
  // An ordered-in panel at alpha 0 counts as not showing, since nothing of it can be seen.
  const bool wasShowing = panel_->visible() && panel_->alpha() > 0;
  const bool reduce = plat::systemLook().reduceMotion();
  const int slide = HUDCore::slide(reduce, from.has_value(), wasShowing, step);
  // A slide needs a card to slide away from. When none is on screen, the previous workspace's card
  // is first put up at alpha 0, without a slide.
  const bool prepared = slide != 0 && !wasShowing;
  if (prepared && from) {
    CardModel previous;
    previous.name = from->name;
    previous.number = from->number;
    previous.color = from->color;
    size_ = container_->show(previous, 0);
    panel_->setAlpha(0);
    // Screen y grows upwards, so subtracting sets the panel lower and it rises into place.
    ScreenRect low = frame();
    low.y -= HUDCore::kRise;
    panel_->setFrame(low);
    container_->relayout({low.w, low.h});
  }
  CardModel card;
  card.name = name;
  card.number = number;
  card.color = color;
  card.rich = rich;
  // Sets size_ before frame() is called below, because frame() places the card by that size.
  size_ = container_->show(card, slide);
  const ScreenRect target = frame();
  plat::logf(kHUDLog, plat::Level::Info, "card %{private}@ for %{public}@ s", name, duration);

  plat::Animator& animator = plat::animator();
  // A panel already up takes its target at once when there is no slide. With a slide its frame is
  // left alone here, because morph() starts from it. A panel not up and not prepared starts
  // transparent and low.
  if (panel_->visible() || prepared) {
    if (slide == 0) setFrame(target);
  } else {
    panel_->setAlpha(0);
    ScreenRect low = target;
    low.y -= HUDCore::kRise;
    panel_->setFrame(low);
    container_->relayout({low.w, low.h});
  }
  panel_->orderFront();
  castShadow(dark);

  plat::PanelAnimation fade;
  fade.key = kFadeKey;
  // The fade takes the length and curve of the slide when there is one, so that fade, slide and
  // morph run together.
  fade.seconds = slide != 0 ? HUDCore::kSlideSeconds : HUDCore::kFadeIn;
  fade.timing = slide != 0 ? HUDContainer::timing(HUDCore::kSlideEase) : anim::Timing::easeOut();
  fade.alpha = 1;
  if (slide == 0) {
    fade.frame = target;
    container_->relayout({target.w, target.h});
  }
  animator.run(*panel_, std::move(fade));
  // Any earlier morph must stop here even when no new one follows, or its timer would go on
  // pulling the panel to the old target.
  stopMorph();
  if (slide != 0) morph(target, dark, HUDCore::kSlideSeconds, HUDCore::kSlideEase);
  clickWatch_ = true;
  hideLater(duration, HUDCore::kTimedFade);
}

void SwitchHUD::hideLater(double seconds, double fade) {
  // Only one hide is ever pending. A card shown while another is up cancels the earlier timer and
  // gets its full time.
  if (hideWork_) hideWork_->cancel();
  std::weak_ptr<bool> alive = alive_;
  hideWork_ = plat::mainLoop().postAfter(
      seconds,
      [this, alive, fade] {
        if (alive.lock() && *alive.lock()) hide(fade);
      },
      "SwitchHUD.hide");
}

// Looks for a screen in order: the switch's display, the one under the mouse, the main one, the
// first. A display that is gone falls through to the next choice. With no screen at all the card
// sits at x = 0, raised by kLift.
ScreenRect SwitchHUD::frame() const {
  std::optional<plat::ScreenInfo> screen;
  if (onScreen_) screen = Displays::screen(*onScreen_);
  const std::vector<plat::ScreenInfo> screens = plat::screens().screens();
  if (!screen) {
    const ScreenPoint at = plat::screens().mouseLocation();
    for (const plat::ScreenInfo& s : screens)
      if (s.frame.contains(at)) {
        screen = s;
        break;
      }
  }
  if (!screen)
    if (std::optional<size_t> main = plat::screens().mainScreen(); main && *main < screens.size())
      screen = screens[*main];
  if (!screen && !screens.empty()) screen = screens.front();
  if (!screen) return {0, HUDCore::kLift, size_.w, size_.h};
  return HUDCore::place(size_, screen->visibleFrame);
}

void SwitchHUD::castShadow(bool dark) {
  // The light look's soft shadow is the panel's own, cast from the card's rounded shape: a panel
  // of its own under the card would be one more window above other applications' windows.
  const plat::PanelShadow shadow = dark ? plat::PanelShadow{} : plat::PanelShadow{12, {0, 6}, 0.25};
  // Casting the same shadow again would only redraw the panel: every switch and morph step asks.
  if (panel_->shadow() != shadow) panel_->setShadow(shadow);
}

// The panel is told only when the look changes, the container on each call.
void SwitchHUD::applyDark(bool dark) {
  if (panelDark_ != dark) panel_->setDark(dark);
  panelDark_ = dark;
  container_->setDark(dark);
}

void SwitchHUD::morph(const ScreenRect& to, bool dark, double seconds, const HUDCore::Ease& ease) {
  // Starts from the frame as it is presented now, so a morph begun in the middle of another
  // animation does not jump.
  const ScreenRect from = plat::animator().presented(*panel_).frame;
  const double start = plat::clock().media();
  std::weak_ptr<bool> alive = alive_;
  morphTimer_ = plat::mainLoop().repeating(
      HUDCore::kFramePeriod, 0, plat::kCommonModes,
      [this, alive, from, to, dark, seconds, ease, start] {
        if (!alive.lock() || !*alive.lock() || !panel_) return;
        // Progress comes from the clock and not from a count of ticks, so late or missed ticks
        // make the motion coarser but not longer.
        const HUDCore::MorphStep step =
            HUDCore::morph(from, to, seconds, ease, plat::clock().media() - start);
        setFrame(step.frame);
        castShadow(dark);
        // Comes last, as it ends the timer whose closure is running.
        if (step.done) stopMorph();
      },
      "SwitchHUD.morph");
}

void SwitchHUD::hide(double fade) {
  // The timer and the click watch are cleared before the early return, so they are off even when
  // there is no visible card to fade.
  if (hideWork_) hideWork_->cancel();
  hideWork_.reset();
  clickWatch_ = false;
  if (!panel_ || !panel_->visible()) return;
  plat::Animator& animator = plat::animator();
  plat::PanelAnimation a;
  a.key = kFadeKey;
  a.seconds = fade;
  a.timing = anim::Timing::standard();
  a.alpha = 0;
  std::weak_ptr<bool> alive = alive_;
  a.done = [this, alive] {
    // A card shown during the fade stays.
    if (!alive.lock() || !*alive.lock() || !panel_ || panel_->alpha() != 0) return;
    panel_->orderOut();
  };
  animator.run(*panel_, std::move(a));
}

// Acts on the first click after a card is shown: hide() clears the flag, so further clicks do not
// restart the fade.
void SwitchHUD::mouseDown() {
  if (clickWatch_) hide(HUDCore::kClickFade);
}

std::optional<CardModel> SwitchHUD::shown() const {
  if (!panel_ || !panel_->visible() || !(panel_->alpha() > 0) || !container_) return std::nullopt;
  return container_->front();
}

// ---- The move card ----

std::optional<Rect> SwitchHUD::moveStarting(WindowID wid, int toIndex) {
  // Prepares the label before the window moves. Whichever comes first uses it up: the card of the
  // switch that follows, or moveDone() when no switch took it. An index outside the list leaves an
  // earlier label untouched.
  const auto& list = WorkspaceManager::shared().workspaces();
  if (toIndex < 0 || toIndex >= static_cast<int>(list.size())) return std::nullopt;
  const Workspace& target = list[static_cast<size_t>(toIndex)];
  // Stands in when the window's process or application is unknown or the name is empty.
  std::string appName = "window";
  PieImage icon;
  if (std::optional<Pid> pid = WindowTracker::shared().pid(wid))
    if (std::optional<plat::AppInfo> app = plat::apps().byPid(*pid)) {
      if (app->name && !app->name->empty()) appName = *app->name;
      icon = Pies::appIcon(*app);
    }
  // With toIndex 1, a workspace named "Work" and no known application, this reads "Moved window to
  // Work" and the badge shows 2.
  PieText label;
  label.runs.push_back({PieText::Run::Kind::plain, "Moved ", std::nullopt});
  label.runs.push_back({PieText::Run::Kind::name, appName,
                        icon ? std::optional(PieText::Mark::image(icon)) : std::nullopt});
  label.runs.push_back({PieText::Run::Kind::plain, " to ", std::nullopt});
  label.runs.push_back({PieText::Run::Kind::name, target.name,
                        PieText::Mark::badge(toIndex + 1, Pies::paletteColor(target.colorIndex))});
  moveLabel_ = std::move(label);
  return MoveRing::windowFrame(wid);
}

void SwitchHUD::moveDone(int toIndex, const std::optional<Rect>& frame, bool follow) {
  const auto& list = WorkspaceManager::shared().workspaces();
  if (toIndex < 0 || toIndex >= static_cast<int>(list.size())) {
    moveLabel_.reset();
    return;
  }
  // A label still here means that no switch card has used it, so the move shows a card of its own.
  if (moveLabel_) {
    // Taken out before show(), so the same label cannot be shown twice.
    const PieText label = *std::exchange(moveLabel_, std::nullopt);
    // Forgets the display of the last switch, so frame() goes on to the screen under the mouse.
    onScreen_.reset();
    const Workspace& target = list[static_cast<size_t>(toIndex)];
    show(label.string(), toIndex + 1, Pies::paletteColor(target.colorIndex), HUDCore::kMoveSeconds,
         label, 0, std::nullopt);
  }
  if (follow && frame) {
    // The old ring leaves the screen before it is replaced, even if its animation is still
    // running.
    if (ring_) ring_->panel().orderOut();
    ring_ = std::make_unique<MoveRing>(toScreen(*frame, primaryHeight()));
  }
}

// ---- The ring ----

std::optional<Rect> MoveRing::windowFrame(WindowID window) {
  const std::array<WindowID, 1> ids{window};
  std::optional<std::vector<plat::WinDesc>> d = plat::windowServer().describe(ids);
  if (!d || d->empty() || !d->front().bounds) return std::nullopt;
  const Rect b = *d->front().bounds;
  // A window must be more than 40 points in both directions: 40 × 300 gets no ring, 41 × 41 does.
  // Without a screen there is nowhere to draw one.
  if (b.w <= 40 || b.h <= 40 || plat::screens().screens().empty()) return std::nullopt;
  return b;
}

// The whole life of the ring is set up here as a chain: 0.15 s fading in, 0.35 s standing, 0.45 s
// fading out, about 0.95 s in all. Each step starts the next when it is done.
MoveRing::MoveRing(const ScreenRect& around) {
  plat::PanelSpec spec;
  spec.level = plat::panelLevel::kMoveRing;
  spec.ignoresMouse = true;
  spec.collection = kHUDCollection;
  panel_ = plat::panels().make(spec);
  panel_->setShadow(std::nullopt);
  // Leaves 6 points on each side for the ring: a window of 200 × 100 at (50, 50) gives a panel of
  // 212 × 112 at (44, 44). The view is given the window's own size.
  panel_->setFrame({around.x - 6, around.y - 6, around.w + 12, around.h + 12});
  panel_->setContent(std::make_shared<piedraw::MoveRingView>(Size{around.w, around.h}));
  panel_->setAlpha(0);
  panel_->orderFront();
  plat::PanelAnimation in;
  in.key = "ring";
  in.seconds = 0.15;
  in.alpha = 1;
  // A newer move can destroy this ring between two steps, so each step tests the flag before it
  // uses the panel.
  std::weak_ptr<bool> alive = alive_;
  in.done = [this, alive] {
    if (!alive.lock() || !*alive.lock()) return;
    later_ = plat::mainLoop().postAfter(
        0.35,
        [this, alive] {
          if (!alive.lock() || !*alive.lock()) return;
          plat::PanelAnimation out;
          out.key = "ring";
          out.seconds = 0.45;
          out.alpha = 0;
          out.done = [this, alive] {
            if (alive.lock() && *alive.lock()) panel_->orderOut();
          };
          plat::animator().run(*panel_, std::move(out));
        },
        "MoveRing.fade");
  };
  // Started last, because the animation is moved away here and its done closure must already be in
  // place.
  plat::animator().run(*panel_, std::move(in));
}

}  // namespace vemble
