// The pie window's panel set: construction and clamping, presenting with the open motion, the
// hover swell, dismissal, the retract after a quick pick, tear-down and the snapshot for gliding.
#include "pie/PieWindow.h"

#include <algorithm>
#include <cmath>

#include "anim/Curves.h"
#include "input/HotkeyManager.h"
#include "pie/NameCards.h"
#include "pie/draw/CardView.h"
#include "pie/draw/Overlays.h"
#include "platform/Clock.h"
#include "platform/InputDevices.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/Services.h"
#include "store/Haptics.h"
#include "store/SettingsManager.h"
#include "store/SoundManager.h"

namespace vemble {

namespace {

constexpr uint32_t kPieCollection = plat::collection::kAllSpaces | plat::collection::kStationary |
                                    plat::collection::kIgnoresCycle |
                                    plat::collection::kFullScreenAuxiliary;
// Opening, closing and retracting use the same two keys. The swell has its own, because it works
// on the sublayer scale and can run beside them.
constexpr const char* kMotionKey = "pieMotion";
constexpr const char* kFadeKey = "pieMotion.fade";
constexpr const char* kSwellKey = "swell";

// One clock serves the whole process. A window that opens with animation restarts it; a redraw
// leaves it running.
struct ProcessOpenClock {
  PieMotion::OpenClock clock;
};

// The panels ignore the mouse, so hover has to be handed in through pointerMoved and setHover.
std::unique_ptr<plat::Panel> piePanel(bool dark) {
  plat::PanelSpec spec;
  spec.level = plat::panelLevel::kPopUpMenu;
  spec.ignoresMouse = true;
  spec.collection = kPieCollection;
  spec.dark = dark;
  return plat::panels().make(spec);
}

// The workspace's name card above the ring, compact: its disc or the app's icon and its name; a
// window pie's second line names the workspace the window belongs to.
CardModel nameCard(const NameTag& tag, double s) {
  CardModel model;
  model.name = tag.name;
  model.number = tag.number;
  model.color = tag.color;
  model.icon = tag.icon;
  if (tag.subName) model.sub = NameTag{tag.subNumber, tag.subColor, *tag.subName, {}, 0, {}, {}};
  model.scale = s;
  model.maxTextWidth = 228 * s;
  model.compact = true;
  return model;
}

// Hosts a view in a sublayer filling the panel, so that the root layer's sublayer scale (the
// swell) scales it while the root's own scale and opacity carry the open and close motion.
void host(plat::Panel& panel, std::shared_ptr<const gfx::View> view, Size size) {
  // redrawRing looks the layer up by this name, so the two must match.
  plat::Layer& layer = panel.rootLayer().add("view");
  layer.setFrame({0, 0, size.w, size.h});
  layer.setContents(std::move(view));
}

}  // namespace

PieMotion::OpenClock& PieWindow::openClock() {
  return plat::services().get<ProcessOpenClock>().clock;
}

// Asked afresh at each step, so a window may open with motion and close without it if a setting
// changes in between.
bool PieWindow::animationsAllowed() {
  return !plat::systemLook().reduceMotion() && SettingsManager::shared().pieMenuAnimations();
}

// The layout is computed from the members slots_ and angles_, since the parameters have been moved
// from by then; those two must stay declared before layout_. Without a wedge count, the number of
// angles is used. There may be more slots than angles: the extra ones have no place on the ring
// and count as the gap.
PieWindow::PieWindow(ScreenPoint origin, const PieContent& content, std::vector<PieItem> slots,
                     std::vector<double> angles, std::optional<int> wedges,
                     std::optional<PieText> pageLabel, PieAction action, bool animated,
                     bool retractable, std::optional<PieMorph::Snapshot> glideFrom)
    : slots_(std::move(slots)),
      angles_(std::move(angles)),
      layout_(RingLayout::of(SettingsManager::shared().pieMenuScale(),
                             wedges ? wedges : std::optional<int>(static_cast<int>(angles_.size())),
                             static_cast<int>(angles_.size()), static_cast<int>(slots_.size()),
                             SettingsManager::shared().pieReach())),
      scene_(std::make_shared<piedraw::RingScene>()),
      pieCenter_(origin),
      action_(action),
      dark_(OverlayLook::isDark()),
      pageLabel_(std::move(pageLabel)),
      label_(dark_, layout_.scale),
      tipLabel_(dark_, layout_.scale) {
  const double s = layout_.scale;
  const bool allowed = animationsAllowed();
  // These two flags are not opposites. A first opening with animations off is neither a redraw nor
  // animated, so present neither compares the old swell nor runs the open motion.
  isRedraw_ = !animated;
  opensAnimated_ = animated && allowed;
  tip_ = content.tip;
  emptyLabel_ = content.emptyLabel;

  scene_->style = content.style;
  scene_->emptyLabel = content.emptyLabel;
  scene_->movingIcon = content.movingIcon;
  scene_->slots = slots_;
  scene_->angles = angles_;
  scene_->layout = layout_;
  scene_->look = ringLook(dark_);
  scene_->state.action = action;
  scene_->growing = opensAnimated_;
  scene_->openClock = [](double now) { return openClock().at(now); };
  if (allowed && glideFrom)
    scene_->morph = PieMorph::make(*glideFrom, slots_, angles_, layout_, plat::clock().media());

  // The name tag: a card above the ring, clear of it at the swollen scale.
  Size tagView;
  std::shared_ptr<const gfx::View> tagContent;
  if (content.nameTag) {
    auto card = std::make_shared<piedraw::NameTagView>(layOutCard(nameCard(*content.nameTag, s)),
                                                       cardLook(dark_));
    const Size wh = card->idealSize(0);
    // tagView is the card plus a margin on each side, 24 in dark and 12 in light. The tag's frame
    // below and the shadow in present rely on the same margins, so they must change together.
    if (dark_) {
      tagContent = std::make_shared<piedraw::EdgedPill>(card, wh);
      tagView = {wh.w + 48, wh.h + 48};
    } else {
      tagView = {wh.w + 24, wh.h + 24};
      tagContent = std::make_shared<piedraw::InsetView>(card, tagView, 12);
    }
    // Height of the card's upper edge above the pie's centre. At scale 1 a card 30 high gives 30 +
    // 10 + 155.53 = 195.53, which the clamping below uses to keep the card on the screen.
    nameTagTop_ = wh.h + 10 * s + 1.03 * 151 * s;
    tagHeight_ = wh.h;
  }

  if (opensAnimated_) {
    PieMotion::OpenClock& clock = openClock();
    const double now = plat::clock().media();
    // The clock is shared, so a retract time left by an earlier window has to be cleared along
    // with the new start.
    clock.openStart = now;
    clock.retractAt.reset();
    // A retract begun near the end of the opening needs about as long to run back, hence twice the
    // span: 0.3 seconds gives 0.65 with the reserve. If the pie can't retract, the limit lies far
    // in the past.
    clock.framesUntil =
        retractable ? now + 2 * PieMotion::openSpan(static_cast<int>(slots_.size())) + 0.05 : -1e9;
  }

  // Clamped into the visible frame of the screen it opens on.
  std::vector<plat::ScreenInfo> screens = plat::screens().screens();
  const plat::ScreenInfo* screen = nullptr;
  for (const plat::ScreenInfo& info : screens)
    if (info.frame.contains(origin)) {
      screen = &info;
      break;
    }
  // An origin outside every screen falls back to the main screen, or to the first one if the main
  // index is missing or out of range. With no screens at all the pie stays at its origin.
  if (!screen && !screens.empty()) {
    auto main = plat::screens().mainScreen();
    screen = main && *main < screens.size() ? &screens[*main] : &screens.front();
  }
  if (screen) {
    const ScreenRect v = screen->visibleFrame;
    // The top margin grows with the name tag. At scale 1 without a tag, on a visible frame of 1440
    // by 900 at the zero point, the centre may lie from 154 to 1286 across and 154 to 746 up, so
    // an origin of (20, 880) becomes (154, 746).
    const double m = 154 * s, t = nameTagTop_ ? *nameTagTop_ + 6 * s : m;
    const ScreenRect a{v.minX() + m, v.minY() + m, v.width() - 2 * m, v.height() - m - t};
    double x = origin.x, y = origin.y;
    // If the margins leave no room along an axis, that axis is not clamped, as the upper limit
    // would lie below the lower one.
    if (a.w > 0) x = std::min(std::max(x, a.x), a.x + a.w);
    if (a.h > 0) y = std::min(std::max(y, a.y), a.y + a.h);
    pieCenter_ = {x, y};
  }

  const double half = 230 * s;
  const ScreenRect frame{pieCenter_.x - half, pieCenter_.y - half, 2 * half, 2 * half};
  pie_ = piePanel(dark_);
  top_ = piePanel(dark_);
  hint_ = piePanel(dark_);
  // The three ring panels get one and the same frame, so the parts drawn in them line up.
  for (plat::Panel* p : {pie_.get(), top_.get(), hint_.get()}) {
    p->setFrame(frame);
    p->setShadow(std::nullopt);
  }
  // All three parts are made from one scene, so a change to its state or look reaches each of
  // them.
  const piedraw::RingView ring(scene_);
  const Size square{2 * half, 2 * half};
  host(*pie_, ring.view(piedraw::RingPart::base), square);
  host(*top_, ring.view(piedraw::RingPart::top), square);
  host(*hint_, ring.view(piedraw::RingPart::hint), square);

  if (tagContent) {
    tag_ = piePanel(dark_);
    const double g = dark_ ? 24 : 12;
    const Size wh{tagView.w - 2 * g, tagView.h - 2 * g};
    // The card's edge is rounded, not the panel's. A centre at 700.3 and a card 101 wide give
    // 649.8, rounded to 650, and the light margin puts the panel at 638.
    tag_->setFrame({std::round(pieCenter_.x - wh.w / 2) - g,
                    std::round(pieCenter_.y + 10 * s + 1.03 * 151 * s) - g, tagView.w, tagView.h});
    host(*tag_, tagContent, tagView);
  }
}

// Ending alive_ first turns a close that is still waiting into a no-op before the panels go.
PieWindow::~PieWindow() {
  alive_.end();
  closePanels();
}

void PieWindow::redrawRing() {
  if (closed_) return;
  // A changed glass setting shows at the next frame.
  scene_->look = ringLook(dark_);
  // The layers can't tell that the shared scene changed, so each one is marked.
  for (plat::Panel* p : {pie_.get(), top_.get(), hint_.get()})
    if (plat::Layer* l = p->rootLayer().find("view")) l->changed();
}

// pie_ must stay first: present skips the first entry when it fills openPanels_. The shadow's
// panel is listed just while it hangs on this tag.
std::vector<plat::Panel*> PieWindow::ringPanels(bool withShadow) {
  std::vector<plat::Panel*> out{pie_.get(), top_.get(), hint_.get()};
  if (tag_) {
    out.push_back(tag_.get());
    if (withShadow && tagShadow_.panel() && tagShadow_.parent() == tag_.get())
      out.push_back(tagShadow_.panel());
  }
  return out;
}

// Puts the anchor on the pie's centre, so panels of different frames scale as one picture. The
// anchor is a fraction of the panel counted from its top, and may lie outside: with the centre at
// height 0 and a tag from 154 to 208, y is 208 / 54, about 3.85. An empty frame is skipped to
// avoid dividing by zero.
void PieWindow::pivotOn(plat::Panel& panel) const {
  const ScreenRect f = panel.frame();
  if (!(f.w > 0) || !(f.h > 0)) return;
  panel.rootLayer().setAnchor({(pieCenter_.x - f.x) / f.w, (f.maxY() - pieCenter_.y) / f.h});
}

// ---- Presenting ----

void PieWindow::present() {
  // Presents once; a window that has been closed can't be brought back.
  if (presented_ || closed_) return;
  presented_ = true;
  pie_->orderFront();
  pie_->addChild(*top_, true);
  pie_->addChild(*hint_, true);
  if (tag_) {
    pie_->addChild(*tag_, true);
    // In light the shadow is a panel of its own. Its radius is half the card's height without the
    // two margins of 12: a frame 54 high gives 15.
    if (dark_)
      tag_->setShadow(std::nullopt);
    else
      tagShadow_.update(*tag_, (tag_->frame().h - 24) / 2, true, 12);
  }

  const bool allowed = animationsAllowed();
  const bool hov = state().hovered.has_value();
  // A fresh window starts at scale 1. It is first set to the old window's swell without motion and
  // then moved to its own, so the swap shows no jump.
  if (isRedraw_ && hov != wasSwollen_) {
    swell(wasSwollen_, false);
    swell(hov, allowed);
  } else if (hov) {
    swell(true, false);
  }

  // The morph was made in the constructor. Restarting it here keeps the time spent before
  // presenting from eating into the glide.
  if (scene_->morph) scene_->morph->restart(plat::clock().media());
  label_.setVisible(true);
  updateLabel();
  showTip();

  // The label and the tip must have been shown by now, as they join the motion just if their
  // panels are visible.
  if (opensAnimated_) {
    std::vector<plat::Panel*> list = ringPanels(true);
    if (tipLabel_.panel().visible()) list.push_back(&tipLabel_.panel());
    if (label_.panel().visible()) list.push_back(&label_.panel());
    openedAt_ = plat::clock().media();
    // Everything but pie_, which retract handles by itself. A label or tip missing from this list
    // has had no opening scale to undo.
    openPanels_.assign(list.begin() + 1, list.end());
    for (plat::Panel* p : list) {
      p->display();
      // top_ scales with the rest but does not fade in.
      openMotion(*p, p != top_.get());
    }
  }
}

void PieWindow::openMotion(plat::Panel& panel, bool fades) {
  pivotOn(panel);
  plat::Layer& layer = panel.rootLayer();
  plat::LayerAnimation scale;
  scale.key = kMotionKey;
  scale.seconds = PieMotion::kOpenSeconds;
  scale.timing = anim::Timing::keyframed({}, PieMotion::keyTimes());
  scale.changes.push_back({plat::LayerProp::Scale, std::nullopt, 1, PieMotion::openScales()});
  plat::animator().run(layer, std::move(scale));
  if (!fades) return;
  const PieMotion::Curve c = PieMotion::kOpenCurve;
  plat::LayerAnimation fade;
  fade.key = kFadeKey;
  fade.seconds = PieMotion::kOpenSeconds;
  fade.timing = anim::Timing::cubic(c.x1, c.y1, c.x2, c.y2);
  fade.changes.push_back({plat::LayerProp::Opacity, 0.0, 1, {}});
  plat::animator().run(layer, std::move(fade));
}

void PieWindow::swell(bool on, bool animated) {
  const double k = on ? PieMotion::kSwell : 1;
  // In light the tag's shadow swells along with the card.
  std::vector<plat::Panel*> windows = ringPanels(!dark_);
  for (plat::Panel* p : windows) {
    pivotOn(*p);
    plat::Layer& layer = p->rootLayer();
    if (animated) {
      plat::LayerAnimation spring;
      spring.key = kSwellKey;
      // The length is the settling time of the same spring as in the timing below, so both must
      // use the same mass, stiffness and damping, or the motion is cut short or runs on.
      spring.seconds = anim::settlingTimeMSK(PieMotion::kSwellMass, PieMotion::kSwellStiffness,
                                             PieMotion::kSwellDamping);
      spring.timing = anim::Timing::springOf(PieMotion::kSwellMass, PieMotion::kSwellStiffness,
                                             PieMotion::kSwellDamping);
      spring.changes.push_back({plat::LayerProp::SublayerScale, std::nullopt, k, {}});
      plat::animator().run(layer, std::move(spring));
    } else {
      // A spring still running would go on covering the value set next, so it is removed first.
      plat::animator().remove(layer, kSwellKey);
      layer.set(plat::LayerProp::SublayerScale, k);
    }
  }
}

// ---- Closing ----

void PieWindow::closeMotion(plat::Panel& panel) {
  pivotOn(panel);
  plat::Layer& layer = panel.rootLayer();
  // Starts from the scale on screen, not from 1, so a pie dismissed while still opening shrinks
  // from the size it has reached.
  const double cur = plat::animator().presented(layer, plat::LayerProp::Scale);
  const PieMotion::CloseScales scales = PieMotion::closeScales(cur);
  const PieMotion::Curve c = PieMotion::kCloseCurve;
  plat::LayerAnimation scale;
  scale.key = kMotionKey;
  scale.seconds = PieMotion::kCloseSeconds;
  if (scales.keyframed) {
    scale.timing = anim::Timing::keyframed({}, PieMotion::keyTimes());
    scale.changes.push_back({plat::LayerProp::Scale, std::nullopt, 0, scales.values});
  } else {
    scale.timing = anim::Timing::cubic(c.x1, c.y1, c.x2, c.y2);
    scale.changes.push_back(
        {plat::LayerProp::Scale, scales.values.front(), scales.values.back(), {}});
  }
  plat::animator().run(layer, std::move(scale));
  plat::LayerAnimation fade;
  fade.key = kFadeKey;
  fade.seconds = PieMotion::kCloseSeconds;
  fade.timing = anim::Timing::cubic(c.x1, c.y1, c.x2, c.y2);
  fade.changes.push_back({plat::LayerProp::Opacity, 1.0, 0, {}});
  plat::animator().run(layer, std::move(fade));
}

// The window may be destroyed while the timer waits. The weak pointer is therefore checked before
// this is touched, and its flag too, since the destructor ends it before the members go.
void PieWindow::closeLater(double seconds) {
  std::weak_ptr<bool> alive = alive_;
  plat::mainLoop().postAfter(
      seconds,
      [this, alive] {
        auto a = alive.lock();
        if (a && *a) closePanels();
      },
      "PieWindow.closePanels");
}

// Closes in one of three ways: at once, with a short fade when animations are off, or with the
// close motion. In the last two closed_ stays false until closePanels runs at the end.
void PieWindow::dismiss(bool animated) {
  if (!animated || closed_) {
    closePanels();
    return;
  }
  if (!animationsAllowed()) {
    label_.setVisible(false);
    if (label_.panel().visible()) label_.panel().orderOut();
    HotkeyManager::shared().setTipClose(std::nullopt);
    tipLabel_.setHot(false);
    if (tipLabel_.panel().visible()) tipLabel_.panel().orderOut();
    std::vector<plat::Panel*> list = ringPanels(false);
    if (tagShadow_.panel()) list.push_back(tagShadow_.panel());
    std::weak_ptr<bool> alive = alive_;
    for (plat::Panel* p : list) {
      plat::PanelAnimation fade;
      fade.key = "pieFade";
      fade.seconds = 0.05;
      fade.timing = anim::Timing::standard();
      fade.alpha = 0;
      // The fades are equally long, so one of them is enough to trigger the closing. pie_ carries
      // it because it is in the list whether or not there is a tag.
      if (p == pie_.get())
        fade.done = [this, alive] {
          auto a = alive.lock();
          if (a && *a) closePanels();
        };
      plat::animator().run(*p, std::move(fade));
    }
    return;
  }
  HotkeyManager::shared().setTipClose(std::nullopt);
  std::vector<plat::Panel*> list = ringPanels(true);
  if (label_.panel().visible()) list.push_back(&label_.panel());
  if (tipLabel_.panel().visible()) list.push_back(&tipLabel_.panel());
  for (plat::Panel* p : list) closeMotion(*p);
  closeLater(PieMotion::kCloseSeconds);
}

// Timers, the end of a fade, redraw and the destructor may all lead here, so a second call does
// nothing.
void PieWindow::closePanels() {
  if (closed_) return;
  closed_ = true;
  label_.setVisible(false);
  if (label_.panel().visible()) label_.panel().orderOut();
  HotkeyManager::shared().setTipClose(std::nullopt);
  tipLabel_.setHot(false);
  if (tipLabel_.panel().visible()) tipLabel_.panel().orderOut();
  for (plat::Panel* p : {top_.get(), hint_.get(), tag_.get()}) {
    if (!p) continue;
    // The children are detached and hidden before pie_, their parent, goes last.
    pie_->removeChild(*p);
    if (p->visible()) p->orderOut();
  }
  if (tag_) {
    tag_->setShadow(plat::PanelShadow{});
    tagShadow_.detach();
  }
  if (pie_->visible()) pie_->orderOut();
}

// Gives the seconds since opening while the opening still runs, and nothing after that. With a
// span of 0.4, a call after 0.25 seconds gives 0.25, and one after 0.4 gives nothing.
std::optional<double> PieWindow::retractTime() const {
  if (!opensAnimated_ || closed_ || !presented_) return std::nullopt;
  const double e = plat::clock().media() - openedAt_;
  if (e < PieMotion::openSpan(static_cast<int>(slots_.size()))) return e;
  return std::nullopt;
}

void PieWindow::retractMotion(plat::Panel& panel, double elapsed, bool scale) {
  // No time has passed, so there is no motion to play back. Written this way, the test also turns
  // away a value that is not a number.
  if (!(elapsed > 0)) return;
  pivotOn(panel);
  plat::Layer& layer = panel.rootLayer();
  if (scale) {
    plat::LayerAnimation back;
    back.key = kMotionKey;
    back.seconds = elapsed;
    back.timing = anim::Timing::keyframed({}, PieMotion::keyTimes());
    back.changes.push_back(
        {plat::LayerProp::Scale, std::nullopt, 0, PieMotion::retractScales(elapsed)});
    plat::animator().run(layer, std::move(back));
  }
  // The fade starts from the opacity on screen now, so a panel caught half faded in does not
  // flash.
  const double o = plat::animator().presented(layer, plat::LayerProp::Opacity);
  plat::LayerAnimation fade;
  fade.key = kFadeKey;
  fade.seconds = elapsed;
  fade.timing = anim::Timing::keyframed({}, PieMotion::keyTimes());
  fade.changes.push_back(
      {plat::LayerProp::Opacity, std::nullopt, 0, PieMotion::retractOpacities(elapsed, o)});
  plat::animator().run(layer, std::move(fade));
}

double PieWindow::retract(double over) {
  HotkeyManager::shared().setTipClose(std::nullopt);
  const double now = plat::clock().media();
  // The ring's drawing reads this clock through scene_->openClock, so it learns of the retract
  // here while the layers get their own motions below.
  openClock().retractAt = now;
  retractMotion(*pie_, over, true);
  for (plat::Panel* p : openPanels_) retractMotion(*p, over, true);
  // A label or tip that appeared after the opening never scaled up, so it just fades.
  for (plat::Panel* p : {&label_.panel(), &tipLabel_.panel()})
    if (p->visible() && std::find(openPanels_.begin(), openPanels_.end(), p) == openPanels_.end())
      retractMotion(*p, over, false);
  // The panels stay until the longer of the two times is over: with over at 0.1 and an opening
  // 0.25 seconds ago, they close after 0.25. The caller gets that delay back.
  const double delay = std::max(over, now - openClock().openStart);
  closeLater(delay);
  return delay;
}

// ---- Snapshot ----

PieMorph::Snapshot PieWindow::drawn(double at) const {
  // Records where each item is drawn at the given time, so the next window can glide from there.
  // At rest these are the plain angles with full visibility.
  PieMorph::Snapshot snap;
  std::vector<double> angles = angles_;
  std::vector<double> vis(slots_.size(), 1.0);
  RingLayout layout = layout_;
  // During a glide the angles, visibility and layout in between are taken. Items still on their
  // way out are passed on too, or they would vanish at the redraw.
  if (scene_->morph) {
    RingFrame f = scene_->morph->frame(slots_, angles_, layout_, at);
    angles = f.angles;
    vis = f.vis;
    layout = f.layout;
    for (const RingFrame::Leaving& l : f.leaving) snap.leaving.push_back(l.spot);
  }
  const piedraw::RingState& st = state();
  const int n = static_cast<int>(std::min(angles.size(), slots_.size()));
  // While a slot is dragged, the others sit where the drag's order puts them.
  std::vector<int> order;
  for (int i = 0; i < n; ++i) order.push_back(i);
  // With four slots, dragging 0 to place 2 gives the order 1, 2, 0, 3, so slot 1 takes the first
  // angle and slot 2 the second. The clamp allows n - 1, which is the end of the shortened list
  // and a valid place to insert.
  if (st.drag && *st.drag >= 0 && *st.drag < n) {
    order.erase(order.begin() + *st.drag);
    order.insert(order.begin() + std::clamp(st.dragTo, 0, n - 1), *st.drag);
  }
  for (int i = 0; i < n; ++i) {
    PieMorph::Spot spot;
    spot.item = slots_[static_cast<size_t>(i)];
    if (st.drag && *st.drag == i) {
      spot.angle = st.dragAngle;
    } else if (st.drag) {
      // Looks up the slot's place in the drag order, as angles are counted by place and not by
      // slot.
      const auto pos = std::find(order.begin(), order.end(), i) - order.begin();
      spot.angle = angles[static_cast<size_t>(pos)];
    } else {
      spot.angle = angles[static_cast<size_t>(i)];
    }
    spot.vis = vis[static_cast<size_t>(i)];
    spot.big = st.hovered == i && spot.item.isEnabled;
    snap.ring.push_back(std::move(spot));
  }
  // Slots without an angle are kept by key with their visibility: with 8 slots and 6 angles, these
  // are slots 6 and 7.
  for (size_t i = static_cast<size_t>(n); i < slots_.size(); ++i) snap.gap[slots_[i].key] = vis[i];
  snap.wedge = layout.wedge;
  snap.itemScale = layout.itemScale;
  return snap;
}

void PieWindow::shake() {
  plat::PanelAnimation shake;
  shake.key = "pieShake";
  shake.seconds = 0.3;
  shake.timing = anim::Timing::keyframed({0, -8, 8, -6, 6, -3, 3, 0});
  // The target is the current frame and the last offset is 0, so the pie ends where it began. Just
  // pie_ is animated; the other panels are its children.
  shake.frame = pie_->frame();
  plat::animator().run(*pie_, std::move(shake));
}

}  // namespace vemble
