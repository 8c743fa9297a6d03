#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/Lifetime.h"
#include "base/Uuid.h"
#include "pie/OverlayLook.h"
#include "pie/core/CardLayout.h"
#include "pies/HUDContainer.h"
#include "pies/core/HUDCore.h"
#include "platform/Panels.h"
#include "platform/RunLoop.h"
#include "platform/Types.h"

namespace vemble {

// The system-log category of the switch display.
inline constexpr std::string_view kHUDLog = "SwitchHUD";

// The ring flashed around a window moved along with the user: it fades in, stays a moment and
// fades out by itself; its owner only holds it.
class MoveRing {
 public:
  explicit MoveRing(const ScreenRect& around);
  MoveRing(const MoveRing&) = delete;
  MoveRing& operator=(const MoveRing&) = delete;
  // The window's frame in window-server space; none when it is unknown, 40 points or less on a
  // side, or there is no screen.
  static std::optional<Rect> windowFrame(WindowID window);
  plat::Panel& panel() { return *panel_; }

 private:
  std::unique_ptr<plat::Panel> panel_;
  std::shared_ptr<plat::WorkItem> later_;
  Lifetime alive_;
};

// The card near the bottom of the screen that names the workspace switched to (its disc and
// name), or tells of a moved window, and that follows a sideways swipe between workspaces.
//
// Members by concern:
//   SwitchHUD.cpp       telling a real switch, showing, placing, morphing, hiding, the move card
//   SwitchHUDSwipe.cpp  following a swipe, springing back, handing over to the landing switch
//
// Main thread only.
class SwitchHUD {
 public:
  // The swipe the card follows.
  struct SwipeDrag {
    Uuid from;                   // the workspace the card showed when the swipe began
    int step = 0;                // +1 next, −1 previous
    std::optional<Uuid> toward;  // the neighbour; none past either end of the list
    std::optional<int> target;   // its position in the list
    double fromWidth = 0, toWidth = 0;
    bool wasShowing = false;
    double progress = 0;  // 0…1
  };

  SwitchHUD() = default;
  ~SwitchHUD();
  SwitchHUD(const SwitchHUD&) = delete;
  SwitchHUD& operator=(const SwitchHUD&) = delete;

  // The program's single instance, created on first use.
  static SwitchHUD& shared();

  // Records the current state (the notice posted at launch shows nothing) and starts listening.
  void start();
  bool started() const { return started_; }
  // Before a window move: builds the move card's text; the window's frame (window-server space)
  // as the ring will be drawn around it, or none.
  std::optional<Rect> moveStarting(WindowID wid, int toIndex);
  // After it: shows the move card when no switch did, and rings the window when followed.
  void moveDone(int toIndex, const std::optional<Rect>& frame, bool follow);
  // Any mouse button went down anywhere: a card that is up fades out.
  void mouseDown();

  // A swipe in progress (step ±1, progress from 0, not clamped) and its end without a switch.
  void followSwipe(int step, double progress);
  void swipeEnded();
  const std::optional<SwipeDrag>& swipeDrag() const { return drag_; }
  int springBacks() const { return springBacks_; }

  // ---- What the user sees ----
  // The card's panel, once made.
  plat::Panel* panel() { return panel_.get(); }
  HUDContainer* container() { return container_.get(); }
  // The card in front while the panel is up (visible with an alpha above 0).
  std::optional<CardModel> shown() const;
  MoveRing* ring() { return ring_.get(); }

 private:
  struct Previous {
    std::string name;
    int number = 0;
    PieColor color;
  };
  void onActiveWorkspaceChanged();
  void makePanel();
  void show(const std::string& name, int number, PieColor color, double duration,
            const std::optional<PieText>& rich, int step, const std::optional<Previous>& from);
  void hide(double fade);
  ScreenRect frame() const;
  void setFrame(const ScreenRect& frame);
  void morph(const ScreenRect& to, bool dark, double seconds, const HUDCore::Ease& ease);
  void stopMorph() { morphTimer_.reset(); }
  void castShadow(bool dark);
  // The panel's and the cards' look; the panel is told only of a change.
  void applyDark(bool dark);
  void hideLater(double seconds, double fade);
  void beginDrag(int index, int step);

  bool started_ = false;
  HUDCore::Seen seen_;
  std::optional<std::string> onScreen_;  // a display identifier; none: under the pointer
  std::unique_ptr<plat::Panel> panel_;
  std::optional<bool> panelDark_;  // the look last given to the panel
  std::unique_ptr<HUDContainer> container_;
  Size size_;
  std::shared_ptr<plat::WorkItem> hideWork_;
  bool clickWatch_ = false;
  std::optional<PieText> moveLabel_;
  std::unique_ptr<MoveRing> ring_;
  std::optional<SwipeDrag> drag_;
  bool dragDark_ = true, dragPast_ = false;
  plat::Token morphTimer_;
  plat::Token observer_;
  int springBacks_ = 0;
  Lifetime alive_;
};

}  // namespace vemble
