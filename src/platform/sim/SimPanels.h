#pragma once

// The program's own panels on the simulated desktop: records that tests read (frame, level,
// alpha, ordering, key, children, content, animations), windows in the desktop's one z-order
// while they are ordered in, and renders of their content for pixel probes.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/InputDevices.h"
#include "platform/PanelAnimator.h"
#include "platform/Panels.h"
#include "platform/painter/Recording.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/DisplayLayout.h"
#include "platform/sim/WindowStack.h"

namespace vemble::plat::sim {

// A panel as tests read it.
struct PanelRecord {
  WindowID number = 0;
  PanelSpec spec;
  ScreenRect frame;  // the model frame (where a running animation ends)
  double alpha = 1;
  bool visible = false, key = false, dark = false;
  WindowID parent = 0;
  std::vector<std::pair<WindowID, bool>> children;  // number, above the parent
  std::shared_ptr<const gfx::View> content;
  int displays = 0;  // redraws asked for
  std::optional<PanelShadow> shadow;
  std::vector<CursorRect> cursors;
  // The text field, once it was added.
  std::optional<PanelFieldSpec> field;
  std::string fieldText;
  uint32_t fieldColor = 0xFF000000;
  bool fieldFocused = false, fieldAllSelected = false;
};

// Every call is journaled under "panel" ("make", "frame", "alpha", "orderFront", "orderOut",
// "orderAbove", "addChild", "removeChild", "makeKey", "dark", "content", "display", "contentSize",
// "shadow", "cursors", "close"), and every animation's start, replacement, removal and completion
// under "animate" with the panel's number and the key (a layer's as "layer <name> <key>"). With
// the look's Reduce Motion on, animations jump to their ends. Panels are [main].
//
// Rules: a panel's window is in the z-order only while it is ordered in, with its model frame and
// alpha, at the top of its level or directly above the window it was ordered above; children
// follow their parent in and out, directly above (or below) it. Only a panel that can become key
// takes key; the one that had it hears its resign-key callbacks on the next turn.
class SimPanels final : public Panels {
 public:
  SimPanels(DesktopContext& ctx, DisplayLayout& layout, WindowStack& windows, SystemLook& look);
  ~SimPanels() override;

  std::unique_ptr<Panel> make(const PanelSpec& spec) override;
  gfx::Canvas& measuring() override;
  Animator& animator() { return animator_; }

  // ---- Reading ----
  const PanelRecord* find(WindowID number) const;
  std::vector<WindowID> numbers() const;
  // The frame and alpha shown now (animations sampled at the virtual time).
  Presented presented(WindowID number) const;
  // The content drawn at the model frame's size over a clear background, at `scale` pixels per
  // point; a null image without content.
  Image render(WindowID number, double scale = 1) const;
  // The same with the shadow the panel casts around it: `margin` pixels larger on every side.
  Image renderShadowed(WindowID number, double scale, int* margin) const;
  // What the content draws now, recorded rather than rasterised: every shape, text, picture and
  // symbol of its layer tree at the virtual time, where it lands in the panel's points and at what
  // alpha. Empty without content.
  painter::Drawing drawing(WindowID number);
  // The cursor the pointer takes at a point of the panel (its points, y down); none where no
  // cursor rectangle is.
  std::optional<Cursor> cursorAt(WindowID number, Point local) const;

  // ---- The user, on a panel that is key ----
  // Types into its focused text field: the text replaces a whole selection, else goes at the end.
  // False, and nothing typed, when the panel is not key or its field does not have the keys.
  bool type(WindowID number, const std::string& text);
  // Presses Return or Escape in its focused text field; false as for type.
  bool press(WindowID number, FieldKey key);
  // Presses the primary button on the panel at a point of it (its points, y down); a press in its
  // text field gives the field the keys instead. False when the panel is not shown.
  bool click(WindowID number, Point local);
  // A press somewhere else: the panel that is key resigns it.
  void clickAway();

 private:
  class SimPanel;
  friend class SimPanel;
  PanelRecord& need(WindowID number, const char* verb);
  void record(const char* verb, WindowID number, const std::string& args = {}) const;
  Rect wsFrame(const ScreenRect& frame) const;
  // Puts the panel and its children where their records say.
  void place(WindowID number, WindowID relativeTo = 0, bool above = true);
  void remove(WindowID number);
  void takeKey(WindowID number);
  void close(SimPanel& panel);

  DesktopContext& ctx_;
  DisplayLayout& layout_;
  WindowStack& windows_;
  std::map<WindowID, PanelRecord> records_;
  std::map<WindowID, SimPanel*> live_;
  std::map<WindowID, std::vector<std::shared_ptr<Task>>> resignKey_;
  std::map<WindowID, std::function<void(FieldKey)>> fieldKeys_;
  std::map<WindowID, std::vector<std::shared_ptr<std::function<void(Point)>>>> clicks_;
  PanelAnimator animator_;
  std::unique_ptr<gfx::Canvas> measuring_;
};

}  // namespace vemble::plat::sim
