#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "input/core/PieKey.h"
#include "input/core/PieKind.h"

namespace vemble {

// The value types that describe one pie: what a builder hands the pie menu each time a pie opens
// or reloads. Plain values, copied and compared; only the closures are shared.

// The modifier state in force at a pick: Shift moves the window to the picked workspace and
// follows it; Shift and Control move it and stay.
enum class PieAction { plain, move, moveAndStay };
// The buttons of the badge pill on the hovered item, always in this order from left to right.
enum class BadgeButton { rename, hide, minimize, delete_ };
// How the item views draw the items.
enum class PieStyle { icons, workspaces };

std::string_view caseName(PieAction action);
std::string_view caseName(BadgeButton button);
std::string_view caseName(PieKey key);
// "workspace", "app", "window(false)", "window(true)".
std::string caseName(PieKind kind);

// A colour as drawn (ARGB, 8 bits each). Two colours are the same colour when their values are.
struct PieColor {
  uint32_t argb = 0xFF808080;
  friend bool operator==(const PieColor&, const PieColor&) = default;
  std::string description() const;
};

// A picture shared by reference (the services put a plat::Image behind it): two images are the
// same only when they are the same object.
using PieImage = std::shared_ptr<const void>;

// The rich text of a caption: runs drawn one after another, and an optional letter badge.
struct PieText {
  struct Mark {
    enum class Kind { badge, icon };
    Kind kind = Kind::badge;
    int number = 0;  // badge
    PieColor color;  // badge
    PieImage icon;   // icon
    static Mark badge(int number, PieColor color) { return {Kind::badge, number, color, {}}; }
    static Mark image(PieImage icon) { return {Kind::icon, 0, {}, std::move(icon)}; }
    friend bool operator==(const Mark& a, const Mark& b);
  };
  struct Run {
    enum class Kind { plain, name };
    Kind kind = Kind::plain;
    std::string text;
    std::optional<Mark> mark;  // name only
    friend bool operator==(const Run&, const Run&) = default;
  };

  std::vector<Run> runs;
  std::optional<int> letter;  // 0…25: a…z

  PieText() = default;
  // A literal: one plain run, also when it is empty.
  PieText(const char* literal) : runs{{Run::Kind::plain, literal, std::nullopt}} {}
  PieText(std::string literal) : runs{{Run::Kind::plain, std::move(literal), std::nullopt}} {}

  // An interpolation: every non-empty piece (text, or an integer in decimal) a plain run.
  template <class... A>
  static PieText of(A&&... pieces) {
    PieText t;
    (t.add(std::forward<A>(pieces)), ...);
    return t;
  }
  static PieText name(std::string text, std::optional<Mark> mark = std::nullopt) {
    PieText t;
    t.runs.push_back({Run::Kind::name, std::move(text), std::move(mark)});
    return t;
  }

  // Every run's text joined; marks left out.
  std::string string() const;
  friend bool operator==(const PieText&, const PieText&) = default;

 private:
  template <class T>
  void add(T&& piece) {
    std::string text;
    if constexpr (std::is_integral_v<std::decay_t<T>>)
      text = std::to_string(piece);
    else
      text = std::string(std::forward<T>(piece));
    if (!text.empty()) runs.push_back({Run::Kind::plain, std::move(text), std::nullopt});
  }
};

// The workspace that owns an application or window item.
struct OwnerMark {
  int number = 0;
  PieColor color;
  friend bool operator==(const OwnerMark&, const OwnerMark&) = default;
};

// The workspace name tag above the workspace pie; the second entry only with a sub name.
struct NameTag {
  int number = 0;
  PieColor color;
  std::string name;
  PieImage icon;
  int subNumber = 0;
  PieColor subColor;
  std::optional<std::string> subName;
  friend bool operator==(const NameTag&, const NameTag&) = default;
};

// One entry of a pie.
struct PieItem {
  std::string key;
  PieText label;
  std::optional<PieText> shiftLabel;
  std::optional<PieText> stayLabel;
  PieImage icon;
  std::optional<PieColor> color;
  std::vector<PieImage> miniIcons;
  std::vector<bool> frozenCards;
  std::vector<bool> dimmedCards;
  bool alertBadge = false;
  std::optional<int> number;
  std::optional<int> letter;
  bool isCurrent = false;
  bool dimmed = false;
  bool notRunning = false;
  std::optional<OwnerMark> owner;
  bool isEnabled = true;
  bool acceptsMove = false;
  std::optional<PieText> renameLabel;
  std::optional<PieText> deleteLabel;
  bool confirmDelete = false;
  int closeCount = 0;
  std::optional<PieText> closeLabel;
  bool reorderable = false;
  int pageStep = 0;  // −1 previous-page arrow, +1 next-page arrow
  std::function<void(PieAction)> onSelect;
  std::function<void(PieKey)> onKey;
  std::function<void(bool closeWindows)> onDelete;
  std::function<void(ScreenPoint at)> onRename;
  std::function<bool()> onOpenApps;
  bool closesAppWindows = false;
  std::vector<PieKey> badgeKeys;
  std::optional<PieText> hideLabel;
  std::optional<PieText> minimizeLabel;

  // The buttons of the item's badge pill; empty: no pill.
  std::vector<BadgeButton> badgeButtons() const;
  bool isArrow() const { return pageStep != 0; }
};

struct PieTip {
  std::string key, text;
};

// What a builder hands the pie menu.
struct PieContent {
  std::vector<PieItem> items;
  std::string context;  // the slot book's key: "workspace", "app|<uuid>", "window|<uuid>|<bundle>"
  std::vector<PieItem> gap;  // the first 3 are used
  PieStyle style = PieStyle::icons;
  PieImage movingIcon;
  std::optional<std::string> emptyLabel;
  std::function<void(int from, int to)> onReorder;
  bool reordersInBook = false;
  bool letters = false;
  std::optional<PieTip> tip;
  std::optional<NameTag> nameTag;
  std::optional<std::string> previousKey;
  std::vector<std::string> recentKeys;
  std::set<std::string> unrankedKeys;
};

}  // namespace vemble
