/*
 * Maps each pointer shape to a fixed string, the enumerator's name with a lower-case first letter.
 */
#include "platform/Panels.h"

namespace vemble::plat {

const char* cursorName(Cursor cursor) {
  switch (cursor) {
    case Cursor::Arrow:
      return "arrow";
    case Cursor::PointingHand:
      return "pointingHand";
    case Cursor::IBeam:
      return "iBeam";
    case Cursor::OpenHand:
      return "openHand";
    case Cursor::ClosedHand:
      return "closedHand";
    case Cursor::Crosshair:
      return "crosshair";
    case Cursor::ResizeLeftRight:
      return "resizeLeftRight";
    case Cursor::ResizeUpDown:
      return "resizeUpDown";
    case Cursor::NotAllowed:
      return "notAllowed";
  }
  // Reached only by a value that matches no enumerator, such as a cast integer.
  return "arrow";
}

}  // namespace vemble::plat
