#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"
#include "pie/core/PiePointer.h"
#include "platform/Panels.h"

namespace vemble {

// The system-log category of the pie.
inline constexpr std::string_view kPieLog = "Pie";

// The hover, lens, drag and glow of a shown pie: what its views read.
struct PieState {
  std::optional<int> hovered;  // index into the window's slots: ring slots, then gap slots
  double lensTurn = 0;         // whole turns added to the hovered slot's angle for the lens
  std::optional<std::string> nextKey;
  std::optional<BadgeButton> badgeHot;
  PieAction action = PieAction::plain;
  std::optional<int> drag;  // the ring slot being dragged
  int dragTo = 0;
  double dragAngle = 0;
};

struct GlowState {
  double angle = PieDims::kPi / 2;
  bool on = false;
};

// One shown page of a pie, headless for now: its slots, layout and pointer state over a panel
// record at the pie's level. The hit test, hover, lens, next hint and drag live here; the drawing
// comes with the window proper.
//
// Main thread only.
class PieWindow {
 public:
  PieWindow(ScreenPoint origin, const PieContent& content, std::vector<PieItem> slots,
            std::vector<double> angles, int wedges, std::optional<PieText> pageLabel,
            PieAction action, bool animated, bool retractable);
  ~PieWindow();
  PieWindow(const PieWindow&) = delete;
  PieWindow& operator=(const PieWindow&) = delete;

  const std::vector<PieItem>& slots() const { return slots_; }
  const std::vector<double>& angles() const { return angles_; }
  const RingLayout& layout() const { return layout_; }
  const PieState& state() const { return state_; }
  const GlowState& glow() const { return glow_; }
  ScreenPoint pieCenter() const { return pieCenter_; }
  plat::Panel& panel() { return *panel_; }
  const plat::Panel& panel() const { return *panel_; }
  const std::optional<PieText>& pageLabel() const { return pageLabel_; }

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
  // The tip's close box is drawn by the window proper; none yet.
  bool tipCloseContains(ScreenPoint) const { return false; }

  // The caption: the hovered item's label for the action in force (or the hot button's), the
  // page label when nothing is hovered.
  std::string caption() const { return caption_; }
  void updateLabel();
  void refreshText(const std::vector<PieItem>& slots);
  void setAction(PieAction action);
  bool closing() const { return closing_; }
  void setClosing(bool closing);
  // A retractable (Cmd+Tab) pie may still fold back; none when it cannot.
  std::optional<double> retractTime() const;
  double retract(double over);

  void present();
  void dismiss(bool animated);
  void closePanels();
  // Shakes sideways and comes back (a refused action).
  void shake();

 private:
  void setHovered(std::optional<int> slot);
  PiePointer::Scene scene() const;

  std::vector<PieItem> slots_;
  std::vector<double> angles_;
  RingLayout layout_;
  PieState state_;
  GlowState glow_;
  ScreenPoint pieCenter_;
  std::optional<int> lensAt_;
  std::optional<PieText> pageLabel_;
  bool closing_ = false, retractable_ = false, reorderable_ = false;
  double openedAt_ = 0;
  std::string caption_;
  std::unique_ptr<plat::Panel> panel_;
};

// Nearly invisible panels over every screen while a pie is open: the pointer stays an arrow and
// clicks outside the pie reach them instead of the windows below.
class PointerShield {
 public:
  static PointerShield& shared();
  void show();
  void hide();
  size_t panelCount() const { return panels_.size(); }

 private:
  std::vector<std::unique_ptr<plat::Panel>> panels_;
  std::vector<ScreenRect> frames_;
};

}  // namespace vemble
