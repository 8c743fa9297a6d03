#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Lifetime.h"
#include "pie/OverlayLook.h"
#include "pie/PieWindowLabels.h"
#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"
#include "pie/core/PieMotion.h"
#include "pie/core/PiePointer.h"
#include "pie/draw/RingView.h"
#include "platform/Panels.h"

namespace vemble {

// The system-log category of the pie.
inline constexpr std::string_view kPieLog = "Pie";

// One drawing of one pie page: a panel centred on the pie's centre hosting the ring's base layer,
// with companions for the top layer, the move hint, the name tag (and its shadow), the centre
// caption and the tip. A redraw builds a fresh window; a window is presented at most once.
//
// Members by concern:
//   PieWindow.cpp        construction, clamping, presenting, swell, motion, dismissal, snapshot
//   PieWindowPointer.cpp hit test, hover, lens, next hint, drag, caption, tip, the pointer shield
//
// Main thread only.
class PieWindow {
 public:
  PieWindow(ScreenPoint origin, const PieContent& content, std::vector<PieItem> slots,
            std::vector<double> angles, std::optional<int> wedges, std::optional<PieText> pageLabel,
            PieAction action, bool animated, bool retractable,
            std::optional<PieMorph::Snapshot> glideFrom = std::nullopt);
  ~PieWindow();
  PieWindow(const PieWindow&) = delete;
  PieWindow& operator=(const PieWindow&) = delete;

  // The open clock of the pie that most recently opened animated (process-wide).
  static PieMotion::OpenClock& openClock();
  // Animations are allowed: the desktop does not ask for less motion, "pieMenuAnimations" is on.
  static bool animationsAllowed();

  const std::vector<PieItem>& slots() const { return slots_; }
  const std::vector<double>& angles() const { return angles_; }
  const RingLayout& layout() const { return layout_; }
  const piedraw::RingState& state() const { return scene_->state; }
  ScreenPoint pieCenter() const { return pieCenter_; }
  bool dark() const { return dark_; }
  bool opensAnimated() const { return opensAnimated_; }
  bool closed() const { return closed_; }
  bool tipShown() const { return tipShown_; }
  const std::optional<PieTip>& tip() const { return tip_; }
  std::optional<double> nameTagTop() const { return nameTagTop_; }
  const std::optional<PieMorph>& morph() const { return scene_->morph; }
  const std::optional<PieText>& pageLabel() const { return pageLabel_; }

  // The panels, bottom to top.
  plat::Panel& panel() { return *pie_; }
  const plat::Panel& panel() const { return *pie_; }
  plat::Panel& topPanel() { return *top_; }
  plat::Panel& hintPanel() { return *hint_; }
  plat::Panel* tagPanel() { return tag_.get(); }
  ShadowPanel& tagShadow() { return tagShadow_; }
  CenterLabel& label() { return label_; }
  TipLabel& tipLabel() { return tipLabel_; }

  // ---- Set by the controller between construction and present() ----
  bool closing() const { return closing_; }
  void setClosing(bool closing);
  void setKeepsTip(bool keeps) { keepsTip_ = keeps; }
  void setWasSwollen(bool swollen) { wasSwollen_ = swollen; }

  // ---- Pointer, hover and drag ----
  // The hovered item, none when nothing (or an index outside the slots) is hovered.
  const PieItem* hoveredItem() const;
  std::optional<std::string> hoveredKey() const;
  // The slot with that key, when the page shows it.
  std::optional<int> slotOf(const std::string& key) const;
  bool isGapSlot(int slot) const { return slot >= static_cast<int>(angles_.size()); }
  PiePointer::Hit hit(ScreenPoint p) const;
  void pointerMoved(ScreenPoint p, bool quiet);
  void setHover(int slot, bool quiet, bool animated);
  void stepHover(int k);
  void clearHover();
  void setNextHint(const std::optional<std::string>& key);
  bool beginDrag(ScreenPoint p);
  void dragMoved(ScreenPoint p);
  std::optional<std::pair<int, int>> endDrag();
  bool tipCloseContains(ScreenPoint p) const { return tipLabel_.closeContains(p); }

  // ---- Caption and texts ----
  // The caption's plain text as last chosen (empty when it hides).
  std::string caption() const { return caption_ ? caption_->string() : std::string(); }
  const std::optional<PieText>& captionText() const { return caption_; }
  void updateLabel();
  void refreshText(const std::vector<PieItem>& slots);
  void setAction(PieAction action);

  // ---- On screen and off ----
  void present();
  void dismiss(bool animated);
  void closePanels();
  // A pie that opened animated may still fold back while its opening runs: how long it ran.
  std::optional<double> retractTime() const;
  // Runs the opening backwards over `over` seconds; the panels close after the returned delay.
  double retract(double over);
  // What the window shows at a media time: where a glide of the next window starts.
  PieMorph::Snapshot drawn(double at) const;
  // Shakes sideways and comes back (a refused action).
  void shake();

 private:
  void setHovered(std::optional<int> slot);
  PiePointer::Scene scene() const;
  void swell(bool on, bool animated);
  void showTip();
  void redrawRing();
  std::vector<plat::Panel*> ringPanels(bool withShadow);
  void pivotOn(plat::Panel& panel) const;
  void openMotion(plat::Panel& panel, bool fades);
  void closeMotion(plat::Panel& panel);
  void retractMotion(plat::Panel& panel, double elapsed, bool scale);
  void closeLater(double seconds);

  std::vector<PieItem> slots_;
  std::vector<double> angles_;
  RingLayout layout_;
  // What the ring's panels draw: the window changes its state and redraws them.
  std::shared_ptr<piedraw::RingScene> scene_;
  ScreenPoint pieCenter_;
  PieAction action_;
  bool closing_ = false;
  std::optional<PieTip> tip_;
  std::optional<std::string> emptyLabel_;
  bool dark_ = false;
  std::optional<double> nameTagTop_;
  bool opensAnimated_ = false, isRedraw_ = false, keepsTip_ = false, tipShown_ = false;
  std::optional<PieText> pageLabel_;
  bool closed_ = false, presented_ = false;
  double openedAt_ = 0;
  std::vector<plat::Panel*> openPanels_;
  bool wasSwollen_ = false;
  std::optional<int> lensAt_;
  std::optional<PieText> caption_;

  std::unique_ptr<plat::Panel> pie_, top_, hint_, tag_;
  double tagHeight_ = 0;
  ShadowPanel tagShadow_;
  CenterLabel label_;
  TipLabel tipLabel_;
  Lifetime alive_;
};

// Nearly invisible panels over every screen while a pie is open: the pointer stays an arrow and
// clicks outside the pie reach them instead of the windows below.
class PointerShield {
 public:
  static PointerShield& shared();
  void show();
  void hide();
  size_t panelCount() const { return panels_.size(); }
  plat::Panel& panel(size_t i) { return *panels_.at(i); }

 private:
  std::vector<std::unique_ptr<plat::Panel>> panels_;
  std::vector<ScreenRect> frames_;
};

}  // namespace vemble
