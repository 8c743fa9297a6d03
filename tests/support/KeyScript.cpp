// Key scripts: the simulated keyboard and pointer driven from a line of named steps.

#include "support/KeyScript.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace vemble::test {

namespace {

// Built on the first call and then shared by both lookups. The transparent std::less<> lets
// keyCode() search with a string_view without making a std::string. Codes must stay unique, or
// keyName() returns whichever of the names sorts first.
const std::map<std::string, int64_t, std::less<>>& names() {
  static const std::map<std::string, int64_t, std::less<>> table = {
      {"A", 0},    {"S", 1},       {"D", 2},      {"F", 3},      {"H", 4},    {"G", 5},
      {"Z", 6},    {"X", 7},       {"C", 8},      {"V", 9},      {"B", 11},   {"Q", 12},
      {"W", 13},   {"E", 14},      {"R", 15},     {"Y", 16},     {"T", 17},   {"1", 18},
      {"2", 19},   {"3", 20},      {"4", 21},     {"6", 22},     {"5", 23},   {"9", 25},
      {"7", 26},   {"8", 28},      {"0", 29},     {"O", 31},     {"U", 32},   {"I", 34},
      {"P", 35},   {"Return", 36}, {"L", 37},     {"J", 38},     {"K", 40},   {",", 43},
      {"N", 45},   {"M", 46},      {"Tab", 48},   {"Space", 49}, {"`", 50},   {"Del", 51},
      {"Esc", 53}, {"Enter", 76},  {"F18", 79},   {"F19", 80},   {"F20", 90}, {"FwdDel", 117},
      {"←", 123},  {"→", 124},     {"Globe", 179}};
  return table;
}

}  // namespace

std::optional<int64_t> keyCode(std::string_view name) {
  // "#10" reads as 10, which reaches codes the table has no name for. A lone "#" is too short for
  // this branch and ends as nullopt below.
  if (name.size() > 1 && name[0] == '#') return std::stoll(std::string(name.substr(1)));
  auto it = names().find(name);
  if (it == names().end()) return std::nullopt;
  return it->second;
}

// Walks the table for the reverse lookup: 0 gives "A", while 10, which has no name, gives "#10",
// and keyCode() reads that back as 10.
std::string keyName(int64_t code) {
  for (const auto& [name, c] : names())
    if (c == code) return name;
  return "#" + std::to_string(code);
}

std::optional<uint64_t> modifierFlag(std::string_view symbol) {
  if (symbol == "⇧") return 0x20000;
  if (symbol == "⌃") return 0x40000;
  if (symbol == "⌥") return 0x80000;
  if (symbol == "⌘") return 0x100000;
  if (symbol == "fn") return 0x800000;
  return std::nullopt;
}

void KeyScript::run(std::string_view steps) {
  std::istringstream in{std::string(steps)};
  std::string token;
  while (in >> token) step(token);
}

void KeyScript::step(std::string_view t) {
  // The token must be longer than the suffix, so a lone "↓" or "+" does not pass as a step with an
  // empty name.
  auto endsWith = [&](std::string_view suffix) {
    return t.size() > suffix.size() && t.substr(t.size() - suffix.size()) == suffix;
  };
  // Cuts by byte length without checking that the suffix is there, so the branches below test
  // endsWith() first. head("+") also serves "-", since both are one byte.
  auto head = [&](std::string_view suffix) { return t.substr(0, t.size() - suffix.size()); };
  auto pair = [](std::string_view text) {
    auto comma = text.find(',');
    return Point{std::stod(std::string(text.substr(0, comma))),
                 std::stod(std::string(text.substr(comma + 1)))};
  };
  // Read before the step acts, because "move:" counts from it: from (100, 50), "move:10,-5" goes
  // to (110, 45).
  const Point pointer = input_.pointer();
  if (t.rfind("wait:", 0) == 0) {
    // The wait itself runs the loop, so this branch returns before the advance_(0) that ends the
    // other steps.
    advance_(std::stod(std::string(t.substr(5))));
    return;
  }
  if (t == "⇪") {
    input_.capsLock();
  } else if (t == "click") {
    input_.click(pointer);
  } else if (t == "right") {
    input_.rightDown(pointer);
  } else if (t == "down") {
    leftDown_ = true;
    input_.leftDown(pointer);
  } else if (t == "up") {
    leftDown_ = false;
    input_.leftUp(pointer);
  } else if (t.rfind("move:", 0) == 0) {
    Point d = pair(t.substr(5));
    Point to{pointer.x + d.x, pointer.y + d.y};
    if (leftDown_)
      input_.leftDragged(to);
    else
      input_.setPointer(to);
  } else if (t.rfind("at:", 0) == 0) {
    input_.setPointer(pair(t.substr(3)));
  } else if (t.rfind("tool:", 0) == 0 && t.size() > 5) {
    std::string_view k = t.substr(5);
    bool down = k.size() > 3 && k.substr(k.size() - 3) == "↓";
    // The arrows take three bytes each in UTF-8, so "A↓" is four bytes long and leaves "A".
    std::optional<int64_t> code = keyCode(k.substr(0, k.size() - 3));
    if (!code) {
      ADD_FAILURE() << "a key script step that cannot be read: " << t;
      return;
    }
    plat::TapEvent e;
    e.type = down ? plat::EvType::KeyDown : plat::EvType::KeyUp;
    e.key = *code;
    e.flags = input_.heldModifiers();
    e.location = pointer;
    input_.post(kToolPid, e);
  } else if ((endsWith("+") || endsWith("-")) && modifierFlag(head("+"))) {
    uint64_t flag = *modifierFlag(head("+"));
    if (endsWith("+"))
      input_.modifierDown(flag);
    else
      input_.modifierUp(flag);
  } else if (endsWith("↓") && keyCode(head("↓"))) {
    input_.keyDown(*keyCode(head("↓")));
  } else if (endsWith("↑") && keyCode(head("↑"))) {
    input_.keyUp(*keyCode(head("↑")));
  } else if (endsWith("↻") && keyCode(head("↻"))) {
    input_.keyDown(*keyCode(head("↻")), true);
  } else if (keyCode(t)) {
    input_.keyDown(*keyCode(t));
    // Lets the program handle the key-down before the key-up is sent. The call at the end of the
    // step does the same for the key-up.
    advance_(0);
    input_.keyUp(*keyCode(t));
  } else {
    ADD_FAILURE() << "a key script step that cannot be read: " << t;
    return;
  }
  advance_(0);
}

std::string shortEvent(const std::string& args) {
  std::istringstream in(args);
  std::string type, key;
  in >> type >> key;
  if (type == "keyDown" || type == "keyUp") {
    // With key code 0, a repeated key-down gives "A↻" and a plain one "A↓". A key-up gives "A↑"
    // whether or not the word is there.
    bool repeat = args.find(" repeat") != std::string::npos;
    return keyName(std::stoll(key)) + (type == "keyUp" ? "↑" : repeat ? "↻" : "↓");
  }
  return type;
}

}  // namespace vemble::test
