#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/JsonFwd.h"

// The write-ahead record of window visibility ("recoveryStateV2"): every window it moved off the
// screen with the frame that puts it back, and every application it hid. Pure: the types and
// their stored JSON form.
namespace vemble::RecoveryRecord {

// One window moved off the screen, with what puts it back.
struct ParkedWindow {
  WindowID windowID = 0;
  Pid pid = 0;
  std::string bundleID;
  std::string title;
  Rect frame;  // before it was parked
  // True for a window that is not trackable but was parked with its application; absent for all
  // others (written only when present).
  std::optional<bool> extra;
  friend bool operator==(const ParkedWindow&, const ParkedWindow&) = default;
};

struct HiddenApp {
  Pid pid = 0;
  std::string bundleID;
  friend bool operator==(const HiddenApp&, const HiddenApp&) = default;
};

struct State {
  std::vector<ParkedWindow> parked;
  std::vector<HiddenApp> hiddenApps;
  friend bool operator==(const State&, const State&) = default;
};

// The JSON text; absent when a value cannot be written (a frame that is not finite).
std::optional<std::string> encode(const State& state);
// All or nothing: absent when any part does not decode, with the reason in *error.
std::optional<State> decode(const std::vector<uint8_t>& data, std::string* error = nullptr);

// Writes the record again and again as the parked windows change a few at a time: each window's
// entry is kept encoded between writes, so a write encodes only the windows added or changed since
// the last one and copies the others. The bytes are those of encode() for the state with the
// parked windows in the order of the map.
class Encoder {
 public:
  // Absent when a value cannot be written (a frame that is not finite).
  std::optional<std::vector<uint8_t>> encode(const std::map<WindowID, ParkedWindow>& parked,
                                             const std::vector<HiddenApp>& hiddenApps);
  // The same, told which windows were added, changed or removed since the last write that
  // returned bytes (`changed`, in any order, repeats allowed): only those are looked at, the
  // other entries are copied as kept. When the entries kept do not add up to `parked` (a change
  // not told), every window is compared as by the call above.
  std::optional<std::vector<uint8_t>> encode(const std::map<WindowID, ParkedWindow>& parked,
                                             std::span<const WindowID> changed,
                                             const std::vector<HiddenApp>& hiddenApps);
  // Forgets every kept entry (the record was removed).
  void clear();

 private:
  struct Entry {
    ParkedWindow record;
    std::string text;
    // In the record now. The entries of windows that left it are kept for a while: a window
    // parked again with the same record (a workspace shown, then left again) takes its text back
    // rather than being encoded again. They are dropped whole once they outnumber both the
    // entries in the record and the floor.
    bool inRecord = false;
  };
  using Entries = std::map<WindowID, Entry>;

  std::optional<std::vector<uint8_t>> assemble(const std::vector<HiddenApp>& hiddenApps);
  void enter(Entry& entry);
  void retire(Entry& entry);
  void trimRetired();

  Entries entries_;
  size_t inRecord_ = 0;       // entries in the record
  size_t inRecordBytes_ = 0;  // the length of their texts
  static constexpr size_t kRetiredFloor = 1024;
  // The hidden applications of the last write and their text.
  std::vector<HiddenApp> hiddenApps_;
  std::optional<std::string> hiddenText_;
};

}  // namespace vemble::RecoveryRecord

namespace vemble::json {
template <>
struct Coder<RecoveryRecord::ParkedWindow> {
  static void write(Writer& out, const RecoveryRecord::ParkedWindow& w);
  static RecoveryRecord::ParkedWindow decode(const Json& j);
};
template <>
struct Coder<RecoveryRecord::HiddenApp> {
  static void write(Writer& out, const RecoveryRecord::HiddenApp& a);
  static RecoveryRecord::HiddenApp decode(const Json& j);
};
template <>
struct Coder<RecoveryRecord::State> {
  static void write(Writer& out, const RecoveryRecord::State& s);
  static RecoveryRecord::State decode(const Json& j);
};
}  // namespace vemble::json
