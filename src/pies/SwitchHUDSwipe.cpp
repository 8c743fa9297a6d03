// The switch display following a sideways swipe: the current card with the neighbour's beside
// it, the panel stretched between their widths, the tick at half way, the spring back when the
// fingers lift short, and the give at either end of the list.
#include <algorithm>
#include <cmath>

#include "pies/Pies.h"
#include "pies/SwitchHUD.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/Haptics.h"
#include "workspaces/Displays.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

// Finds the current workspace again on each call and does nothing when there is none or it is not
// in the list. The first call of a drag, or one whose `step` differs from the last, goes through
// beginDrag; other calls only move what that set up.
void SwitchHUD::followSwipe(int step, double progress) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::optional<Uuid> current =
      wm.perDisplay() ? wm.currentWorkspace(Displays::underPointer()) : wm.activeWorkspaceID();
  if (!current) return;
  const auto& list = wm.workspaces();
  auto at = std::find_if(list.begin(), list.end(), [&](const auto& w) { return w.id == *current; });
  if (at == list.end()) return;
  if (!drag_ || drag_->step != step) beginDrag(static_cast<int>(at - list.begin()), step);
  if (!drag_ || !panel_ || !container_) return;
  // Progress arrives unclamped and followWidth extrapolates, so without this the panel would grow
  // or shrink beyond the two cards' widths.
  const double p = std::clamp(progress, 0.0, 1.0);
  drag_->progress = p;
  if (!drag_->target) {
    container_->follow(p, step, false);
    panel_->display();
    return;
  }
  const double width = HUDCore::followWidth(drag_->fromWidth, drag_->toWidth, p);
  const ScreenRect f = frame();
  // Widths 200 and 300 at p 0.25 give 225; x is taken from the middle, so the panel widens evenly
  // on both sides.
  setFrame({HUDCore::whole(f.midX() - width * 0.5), f.y, width, f.h});
  castShadow(dragDark_);
  container_->follow(p, step, true);
  // `dragPast_` holds the previous call's side: 0.4 then 0.6 ticks, 0.7 does not, and going back
  // to 0.45 ticks again.
  if (HUDCore::crossed(p, dragPast_)) {
    dragPast_ = p >= 0.5;
    Haptics::tick();
  }
}

void SwitchHUD::beginDrag(int index, int step) {
  makePanel();
  onScreen_.reset();
  // A hide still pending from an earlier card would fade this one out in mid-swipe, and a running
  // morph would compete with the swipe for the panel's frame.
  if (hideWork_) hideWork_->cancel();
  hideWork_.reset();
  stopMorph();
  const bool dark = OverlayLook::isDark();
  dragDark_ = dark;
  applyDark(dark);
  // After a change of direction the panel is up because of the swipe itself, so the first answer
  // is carried over. It is read before the fade-in below, which would spoil it.
  const bool wasShowing = drag_ ? drag_->wasShowing : panel_->visible() && panel_->alpha() > 0;
  container_->resetFollow();
  const auto& list = WorkspaceManager::shared().workspaces();
  const Workspace& w = list[static_cast<size_t>(index)];
  CardModel card;
  card.name = w.name;
  card.number = index + 1;
  card.color = Pies::paletteColor(w.colorIndex);
  size_ = container_->show(card, 0);
  std::optional<int> target;
  std::optional<Uuid> toward;
  double toWidth = size_.w;
  const int t = index + step;
  // Past either end, such as index 2 with step +1 in a list of 3, there is no target and `toWidth`
  // stays the current card's.
  if (t >= 0 && t < static_cast<int>(list.size())) {
    const Workspace& n = list[static_cast<size_t>(t)];
    toWidth = container_->prepareIncoming(n.name, t + 1, Pies::paletteColor(n.colorIndex)).w;
    target = t;
    toward = n.id;
  }
  setFrame(frame());
  panel_->orderFront();
  castShadow(dark);
  if (panel_->alpha() < 1) {
    plat::PanelAnimation a;
    a.key = "hud.fade";
    a.seconds = HUDCore::kFollowFadeIn;
    a.alpha = 1;
    plat::animator().run(*panel_, std::move(a));
  }
  drag_ = SwipeDrag{w.id, step, toward, target, size_.w, toWidth, wasShowing, 0};
  dragPast_ = false;
}

void SwitchHUD::swipeEnded() {
  if (!drag_ || !panel_ || !container_) {
    drag_.reset();
    return;
  }
  // Copied out first, as the reset destroys the drag that holds it.
  const bool wasShowing = drag_->wasShowing;
  drag_.reset();
  ++springBacks_;
  plat::logf(kHUDLog, plat::Level::Info, "swipe ended: the card springs back and hides in %.1f s",
             HUDCore::hideAfterSwipe(wasShowing));
  container_->springBack();
  stopMorph();
  morph(frame(), dragDark_, HUDCore::kSettleSeconds, HUDCore::kSettleEase);
  // Even the shorter wait, 0.6 s, outlasts the 0.42 s morph, so the card has settled before it
  // fades.
  hideLater(HUDCore::hideAfterSwipe(wasShowing), HUDCore::kTimedFade);
}

}  // namespace vemble
