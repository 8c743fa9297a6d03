#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "pie/core/PieModel.h"

namespace vemble {

// One name card: the switch display's card and the workspace pie's name tag. A workspace's
// number disc (or an icon) with its name; an icon with a small disc and two lines; or a line of
// rich text whose runs carry icons or discs.
struct CardModel {
  std::string name;
  int number = 0;  // 0 or less: no disc
  PieColor color{0xFF8E8E93};
  PieImage icon;
  std::optional<NameTag> sub;  // a second line: its name, its number and colour on the icon
  std::optional<PieText> rich;
  double scale = 1;
  double maxTextWidth = 420;
  bool compact = false;
  friend bool operator==(const CardModel&, const CardModel&) = default;
};

// The card's placement of what it draws, in its own points (origin top left, y down). Pure: the
// text widths come from the measure the caller passes (the canvas the card will draw on).
namespace CardLayout {

enum class Kind { oneLine, twoLines, rich };
enum class Weight { regular, medium, semibold };

struct Piece {
  enum class What { text, disc, icon };
  What what = What::text;
  Rect rect;  // text: its line box; disc: the disc's square; icon: where the image is drawn
  std::string text;
  double size = 13;  // text
  Weight weight = Weight::regular;
  double opacity = 0.92;
  int number = 0;  // disc
  PieColor color;  // disc
  double badgeScale = 1;
  PieImage icon;
};

struct Card {
  Kind kind = Kind::oneLine;
  Size size;
  std::vector<Piece> pieces;
};

// A text's advance and line height at a size and weight.
using Measure = std::function<Size(const std::string& text, double size, Weight weight)>;

Kind kindOf(const CardModel& model);
// The text cut at its end with an ellipsis until it fits `maxWidth`; unchanged when it fits.
std::string elide(const std::string& text, double maxWidth, double size, Weight weight,
                  const Measure& measure);
Card layOut(const CardModel& model, const Measure& measure);

// The card's tint over the glass value g (0…1): its fill alpha, black when dark, white over the
// light look's wash `lightFill` otherwise.
double tintAlpha(bool dark, double g, double lightFill);

}  // namespace CardLayout

}  // namespace vemble
