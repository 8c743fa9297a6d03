/*
 * Stands in for the system's sounds, haptics, login item and keyboard layout. Requests to the
 * first three are journaled and also kept in lists or counters that a test can read back. A sound
 * must be loaded before it can be played or stopped.
 */
#include "platform/sim/SimSound.h"

#include <cstdio>

namespace vemble::plat::sim {

bool SimSounds::load(std::string name) {
  bool ok = loadable_.contains(name);
  j_.record("sound", "load", name + (ok ? "" : " failed"));
  // Names are only ever added here, so a sound stays playable even if setLoadable later drops it.
  if (ok) loaded_.insert(name);
  return ok;
}

void SimSounds::play(std::string name, double volume) {
  // A sound that was not loaded leaves no trace, neither in the journal nor in plays().
  if (!loaded_.contains(name)) return;
  char v[32];
  std::snprintf(v, sizeof v, "%g", volume);
  j_.record("sound", "play", name + " " + v);
  plays_.push_back({s_.now(), std::move(name), volume, s_.currentThreadName()});
}

void SimSounds::stop(std::string name) {
  if (!loaded_.contains(name)) return;
  j_.record("sound", "stop", name);
  stops_.push_back(std::move(name));
}

void SimSounds::beep() {
  j_.record("sound", "beep");
  ++beeps_;
}

void SimHaptics::alignment() {
  j_.record("haptics", "alignment");
  ticks_.push_back(s_.now());
}

std::optional<std::string> SimLoginItems::setEnabled(bool enabled) {
  j_.record("login", enabled ? "register" : "unregister", error_ ? *error_ : std::string());
  requests_.push_back(enabled);
  // The error is not used up: each later request fails too until setError clears it. The request
  // itself is already recorded by now.
  if (error_) return error_;
  status_ = enabled ? Status::Enabled : Status::NotRegistered;
  return std::nullopt;
}

SimKeyLayout::SimKeyLayout() {
  // macOS ANSI key codes on a US layout.
  const std::pair<uint16_t, const char16_t*> us[] = {
      {0, u"a"},  {1, u"s"},  {2, u"d"},  {3, u"f"},  {4, u"h"},  {5, u"g"},  {6, u"z"},
      {7, u"x"},  {8, u"c"},  {9, u"v"},  {10, u"§"}, {11, u"b"}, {12, u"q"}, {13, u"w"},
      {14, u"e"}, {15, u"r"}, {16, u"y"}, {17, u"t"}, {18, u"1"}, {19, u"2"}, {20, u"3"},
      {21, u"4"}, {22, u"6"}, {23, u"5"}, {24, u"="}, {25, u"9"}, {26, u"7"}, {27, u"-"},
      {28, u"8"}, {29, u"0"}, {30, u"]"}, {31, u"o"}, {32, u"u"}, {33, u"["}, {34, u"i"},
      {35, u"p"}, {37, u"l"}, {38, u"j"}, {39, u"'"}, {40, u"k"}, {41, u";"}, {42, u"\\"},
      {43, u","}, {44, u"/"}, {45, u"n"}, {46, u"m"}, {47, u"."}, {50, u"`"}, {65, u"."},
      {67, u"*"}, {69, u"+"}, {75, u"/"}, {78, u"-"}, {81, u"="}, {82, u"0"}, {83, u"1"},
      {84, u"2"}, {85, u"3"}, {86, u"4"}, {87, u"5"}, {88, u"6"}, {89, u"7"}, {91, u"8"},
      {92, u"9"}};
  // Different keys may type the same character: codes 18 and 83 both give "1", from the main row
  // and the keypad.
  for (const auto& [code, text] : us) table_[code] = text;
}

std::optional<std::u16string> SimKeyLayout::translate(uint16_t macKeyCode) {
  // A missing layout hides the whole table but does not clear it, so translation works again after
  // setMissing(false).
  if (missing_) return std::nullopt;
  auto it = table_.find(macKeyCode);
  if (it == table_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vemble::plat::sim
