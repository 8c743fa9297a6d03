// The switch display's two cards: showing one with or without a slide, and following a swipe
// (the neighbour beside the current card, the spring back, the hand-off to the landing switch).
#include "pies/HUDContainer.h"

#include <cmath>

#include "anim/Curves.h"
#include "pie/NameCards.h"
#include "pie/OverlayLook.h"
#include "pie/draw/CardView.h"
#include "pies/core/HUDCore.h"
#include "platform/Panels.h"
#include "platform/Platform.h"

namespace vemble {

anim::Timing HUDContainer::timing(const HUDCore::Ease& e) {
  return anim::Timing::cubic(e.x1, e.y1, e.x2, e.y2);
}

// Scale, text width and compactness are written into both stored models only here. show() and
// prepareIncoming() start from a copy of the stored model, so these three values survive each
// change of content.
HUDContainer::HUDContainer(plat::Layer& root, double scale, double maxTextWidth, bool compact)
    : root_(root) {
  for (CardModel& m : models_) {
    m.scale = scale;
    m.maxTextWidth = maxTextWidth;
    m.compact = compact;
  }
  plate_ = &root_.add("plate");
  clip_ = &root_.add("clip");
  clip_->setClips(true);
  cards_[0] = &clip_->add("card0");
  cards_[1] = &clip_->add("card1");
  cards_[1]->setHidden(true);
  // This comes last because it draws both cards and lays out the plate and clip, so it needs the
  // layer pointers set above. The bounds are still zero here, so a show() before the first
  // relayout takes the branch without a slide.
  setDark(true);
}

// The look is drawn into the contents of the cards and the plate, so a change means drawing all
// three again. The cards come from their stored models, and the relayout then recentres them in
// case their sizes changed.
void HUDContainer::setDark(bool dark) {
  dark_ = dark;
  for (int i = 0; i < 2; ++i) setCard(i, models_[i]);
  relayout(bounds_);
}

// Draws the model and gives the layer the new size but leaves its origin alone, so the card is off
// centre until the caller places it. sizes_ has to be current before any travel is computed from
// it.
void HUDContainer::setCard(int index, const CardModel& model) {
  models_[index] = model;
  DrawnCard card = drawnCard(model, dark_);
  sizes_[index] = card.size;
  plat::Layer& layer = *cards_[index];
  const Rect f = layer.frame();
  layer.setFrame({f.x, f.y, card.size.w, card.size.h});
  layer.setContents(std::move(card.view));
}

void HUDContainer::corners(double height) {
  clip_->set(plat::LayerProp::CornerRadius, height * 0.5);
}

void HUDContainer::relayout(Size bounds) {
  bounds_ = bounds;
  const Rect all{0, 0, bounds.w, bounds.h};
  plate_->setFrame(all);
  // An empty size gets no plate contents at all, as happens when the constructor lays out before a
  // size is known.
  plate_->setContents(bounds.w > 0 && bounds.h > 0
                          ? std::make_shared<piedraw::CardPlateView>(bounds, cardLook(dark_))
                          : nullptr);
  clip_->setFrame(all);
  corners(bounds.h);
  for (int i = 0; i < 2; ++i) {
    const Rect f = cards_[i]->frame();
    // The offset and the centring are rounded apart, in the same way as in place(). With an offset
    // of -0.4 and a centre of 50.5 this gives 0 + 51 = 51, where rounding the sum would give 50.
    cards_[i]->setFrame({std::round(offsets_[i]) + std::round((bounds.w - f.w) * 0.5),
                         std::round((bounds.h - f.h) * 0.5), f.w, f.h});
  }
}

// Keeps the unrounded offset for relayout() and springBack(), and moves the frame by whole units.
// The vertical position is not touched, so it must already be right.
void HUDContainer::place(int index, double x, double alpha) {
  offsets_[index] = x;
  plat::Layer& layer = *cards_[index];
  const Rect f = layer.frame();
  layer.setFrame({std::round(x) + std::round((bounds_.w - f.w) * 0.5), f.y, f.w, f.h});
  layer.set(plat::LayerProp::Opacity, alpha);
}

// Returns the card's size so that the caller can fit the panel to it. A sliding show leaves
// bounds_ as it was, and the plate and clip keep their frames until relayout() is called; a show
// without a slide lays out to the card's size itself.
Size HUDContainer::show(const CardModel& content, int slide) {
  // Taken out whether or not this show slides, so stored positions can serve one show at most.
  const std::optional<Handoff> handoff = std::exchange(handoff_, std::nullopt);
  const int out = current_;
  // A slide brings in the other card and makes it current. Without one, in and out are the same
  // index and the current card is redrawn where it is.
  if (slide != 0) current_ = 1 - current_;
  const int in = current_;
  CardModel model = models_[in];
  model.name = content.name;
  model.number = content.number;
  model.color = content.color;
  model.icon = content.icon;
  model.sub = content.sub;
  model.rich = content.rich;
  const double outWidth = sizes_[out].w;
  setCard(in, model);
  const Size size = sizes_[in];
  plat::Layer& incoming = *cards_[in];
  plat::Layer& outgoing = *cards_[out];
  incoming.set(plat::LayerProp::Opacity, 1);

  plat::Animator& animator = plat::animator();
  if (slide != 0 && bounds_.w > 0) {
    incoming.setFrame({std::round((bounds_.w - size.w) * 0.5),
                       std::round((bounds_.h - size.h) * 0.5), size.w, size.h});
    offsets_[in] = 0;
    incoming.setHidden(false);
    outgoing.setHidden(false);
    // The incoming card runs from travel to 0 while the outgoing one moves by -travel from where
    // it starts. With a travel of 120 and an outgoing card at -30, they go 120 to 0 and -30 to
    // -150. A hand-off replaces both starting points but not the distance the outgoing card
    // covers.
    const double travel = HUDCore::slideTravel(slide, size.w, outWidth);
    double inX = travel, inAlpha = 0, outX, outAlpha;
    if (handoff) {
      inX = handoff->inX, inAlpha = handoff->inAlpha;
      outX = handoff->outX, outAlpha = handoff->outAlpha;
    } else {
      // From where the outgoing card is drawn now, so that a second slide does not jump.
      outX = animator.presented(outgoing, plat::LayerProp::TranslationX);
      outAlpha = animator.presented(outgoing, plat::LayerProp::Opacity);
    }
    // The old animations go only after presented() has been read, because the position of a card
    // in mid-slide exists only in them.
    for (plat::Layer* layer : {&incoming, &outgoing}) {
      animator.remove(*layer, kTranslationKey);
      animator.remove(*layer, kOpacityKey);
    }
    const anim::Timing ease = timing(HUDCore::kSlideEase);
    auto group = [&](plat::Layer& layer, plat::LayerProp prop, double from, double to,
                     const char* key, plat::Task done) {
      plat::LayerAnimation a;
      a.key = key;
      a.seconds = HUDCore::kSlideSeconds;
      a.timing = ease;
      a.changes.push_back({prop, from, to, {}});
      a.done = std::move(done);
      animator.run(layer, std::move(a));
    };
    group(incoming, plat::LayerProp::TranslationX, inX, 0, kTranslationKey, {});
    group(incoming, plat::LayerProp::Opacity, inAlpha, 1, kOpacityKey, {});
    group(outgoing, plat::LayerProp::TranslationX, outX, outX - travel, kTranslationKey, {});
    std::weak_ptr<bool> alive = alive_;
    // Only this one of the four animations carries a completion, so the clean-up runs once per
    // slide. The weak pointer tells it whether the container still exists before it uses this. If
    // a second slide has meanwhile made the card current again, it must stay visible, hence the
    // test against out.
    group(outgoing, plat::LayerProp::Opacity, outAlpha, 0, kOpacityKey, [this, alive, out] {
      if (alive.expired() || !*alive.lock() || current_ == out) return;
      cards_[out]->setHidden(true);
      plat::animator().remove(*cards_[out], kTranslationKey);
      plat::animator().remove(*cards_[out], kOpacityKey);
      cards_[out]->set(plat::LayerProp::TranslationX, 0);
    });
  } else {
    incoming.setHidden(false);
    incoming.set(plat::LayerProp::TranslationX, 0);
    offsets_[in] = 0;
    for (int i = 0; i < 2; ++i)
      if (i != in) cards_[i]->setHidden(true);
    relayout(size);
  }
  // After a slide the clip still has its old frame, but its radius already fits the new card's
  // height.
  corners(size.h);
  return size;
}

// Fills the card that is not current and sets it beside the front one, without changing current_.
// Icon, sub and rich are cleared because the slot still holds whatever it showed last. The travel
// is computed after setCard() since it depends on both widths.
Size HUDContainer::prepareIncoming(const std::string& name, int number, PieColor color) {
  const int other = 1 - current_;
  CardModel model = models_[other];
  model.name = name;
  model.number = number;
  model.color = color;
  model.icon = nullptr;
  model.sub.reset();
  model.rich.reset();
  setCard(other, model);
  followTravel_ = HUDCore::followTravel(sizes_[current_].w, sizes_[other].w);
  snapNext_.reset();
  const Rect f = cards_[other]->frame();
  // place() keeps the vertical position, so the new height has to be centred here first.
  cards_[other]->setFrame({f.x, std::round((bounds_.h - f.h) * 0.5), f.w, f.h});
  place(other, followTravel_, 0.4);
  cards_[other]->setHidden(false);
  return sizes_[other];
}

void HUDContainer::follow(double p, int step, bool toward) {
  const int other = 1 - current_;
  const std::optional<bool> last = snapNext_;
  const HUDCore::FollowPlaces at = HUDCore::follow(p, step, followTravel_, toward, last);
  // Away from a neighbour only the front card moves; the other card and the remembered snap state
  // stay as they are.
  if (!toward) {
    place(current_, at.front.x, at.front.alpha);
    return;
  }
  plat::Animator& animator = plat::animator();
  // The opacities are read before place() overwrites them. Where a fade is still running, the
  // drawn value counts: if a card on its way to 0.4 shows 0.7, the next fade starts from 0.7 and
  // nothing jumps.
  std::array<double, 2> before{cards_[0]->get(plat::LayerProp::Opacity),
                               cards_[1]->get(plat::LayerProp::Opacity)};
  for (int i = 0; i < 2; ++i)
    if (animator.running(*cards_[i], kOpacityKey))
      before[i] = animator.presented(*cards_[i], plat::LayerProp::Opacity);
  // Handed back to HUDCore::follow as the previous state on the next call; prepareIncoming()
  // clears it for a new neighbour.
  snapNext_ = at.past;
  place(current_, at.front.x, at.front.alpha);
  place(other, at.other.x, at.other.alpha);
  if (!at.crossFade) return;
  for (int i = 0; i < 2; ++i) {
    plat::LayerAnimation a;
    a.key = kOpacityKey;
    a.seconds = HUDCore::kFollowFadeIn;
    a.timing = anim::Timing::easeOut();
    a.changes.push_back(
        {plat::LayerProp::Opacity, before[i], cards_[i]->get(plat::LayerProp::Opacity), {}});
    animator.run(*cards_[i], std::move(a));
  }
}

void HUDContainer::springBack() {
  const int gen = followGen_, other = 1 - current_;
  const double x0 = offsets_[current_];
  const double frontAlpha = cards_[current_]->get(plat::LayerProp::Opacity);
  const double otherAlpha = cards_[other]->get(plat::LayerProp::Opacity);
  place(current_, 0, 1);
  // The neighbour keeps its offset and fades out where it stands; it returns to the centre only
  // once it is hidden.
  cards_[other]->set(plat::LayerProp::Opacity, 0);
  plat::Animator& animator = plat::animator();
  const anim::Timing ease = timing(HUDCore::kSettleEase);
  auto run = [&](plat::Layer& layer, plat::LayerProp prop, double from, double to, const char* key,
                 plat::Task done) {
    plat::LayerAnimation a;
    a.key = key;
    a.seconds = HUDCore::kSettleSeconds;
    a.timing = ease;
    a.changes.push_back({prop, from, to, {}});
    a.done = std::move(done);
    animator.run(layer, std::move(a));
  };
  // The front card comes back from where it stood, drawn by its translation while its place is
  // already the centre.
  run(*cards_[current_], plat::LayerProp::TranslationX, x0, 0, kTranslationKey, {});
  run(*cards_[current_], plat::LayerProp::Opacity, frontAlpha, 1, kOpacityKey, {});
  std::weak_ptr<bool> alive = alive_;
  run(*cards_[other], plat::LayerProp::Opacity, otherAlpha, 0, kOpacityKey,
      [this, alive, gen, other] {
        if (alive.expired() || !*alive.lock()) return;
        // resetFollow() changes the number, so a completion from an earlier spring back leaves the
        // cards alone after it. The second test covers a show() that has made the neighbour
        // current.
        if (followGen_ != gen || current_ == other) return;
        cards_[other]->setHidden(true);
        plat::animator().remove(*cards_[other], kTranslationKey);
        plat::animator().remove(*cards_[other], kOpacityKey);
        place(other, 0, 1);
      });
}

// Must come before the sliding show(), which flips current_: the neighbour is therefore stored as
// the incoming card and the front as the outgoing one.
void HUDContainer::handOff() {
  const int other = 1 - current_;
  handoff_ = Handoff{offsets_[other], cards_[other]->get(plat::LayerProp::Opacity),
                     offsets_[current_], cards_[current_]->get(plat::LayerProp::Opacity)};
  // The slide draws positions as translations on top of the frames. The frames must be centred
  // first, or the swipe's offset would count twice.
  place(0, 0, 1);
  place(1, 0, 1);
}

// Ends a follow at once: both cards are centred and opaque, with no animation left. It also drops
// a stored hand-off, so calling it between handOff() and show() loses the swipe's positions.
// Hidden flags are not changed.
void HUDContainer::resetFollow() {
  handoff_.reset();
  ++followGen_;
  for (int i = 0; i < 2; ++i) {
    plat::animator().remove(*cards_[i], kTranslationKey);
    plat::animator().remove(*cards_[i], kOpacityKey);
    cards_[i]->set(plat::LayerProp::TranslationX, 0);
    place(i, 0, 1);
  }
}

}  // namespace vemble
