#pragma once

#include "input/core/PieKind.h"
#include "store/Upcall.h"

namespace vemble {

class HotkeyPie;

// What the keys and swipes ask of the subsystems above them.
struct InputCalls {
  // The pie the hotkey manager drives until usePie puts another in its place.
  static inline Upcall<HotkeyPie&()> defaultPie;
  // The switch display following a swipe (a step of +1 or -1, its progress from 0 to 1), and the
  // swipe's end.
  static inline Upcall<void(int, double)> followSwipe;
  static inline Upcall<void()> swipeEnded;
  // A mouse button went down anywhere (on the main thread): the switch display hides its card.
  static inline Upcall<void()> mouseDown;
  // The settings page of a pie's kind, shown by the comma key while the pie is held.
  static inline Upcall<void(PieKind)> showPieSettings;
};

}  // namespace vemble
