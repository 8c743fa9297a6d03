#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// The parked windows in window order: their numbers, and where their records are in the same
// order. A number may come without a record (null): a place kept for a window that is likely to
// be parked again. `count` is how many have one. A view, valid while what it looks at stays as
// it is; a walk over it meets the records alone.
struct ParkedView {
  std::span<const WindowID> windows;
  std::span<const ParkedWindow* const> records;
  size_t count = 0;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // Null when the window has no record.
  const ParkedWindow* find(WindowID wid) const;

  class Iterator {
   public:
    Iterator(const ParkedWindow* const* at, const ParkedWindow* const* end) : at_(at), end_(end) {
      skip();
    }
    const ParkedWindow& operator*() const { return **at_; }
    const ParkedWindow* operator->() const { return *at_; }
    Iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    void skip() {
      while (at_ != end_ && !*at_) ++at_;
    }
    const ParkedWindow* const* at_;
    const ParkedWindow* const* end_;
  };
  Iterator begin() const { return {records.data(), records.data() + records.size()}; }
  Iterator end() const {
    return {records.data() + records.size(), records.data() + records.size()};
  }
};

// A window added, changed or removed since the last write: its record as it is now, null when
// it was removed. A later change of the same window supersedes an earlier one, whose record may
// be gone by then and is not read.
struct Change {
  WindowID wid = 0;
  const ParkedWindow* record = nullptr;
};

// Writes the record again and again as the parked windows change a few at a time: each window's
// entry is kept encoded between writes, so a write encodes only the windows added or changed since
// the last one and copies the others. The bytes are those of encode() for the state with the
// parked windows in window order.
class Encoder {
 public:
  // Absent when a value cannot be written (a frame that is not finite).
  std::optional<std::vector<uint8_t>> encode(ParkedView parked,
                                             const std::vector<HiddenApp>& hiddenApps);
  // The same, told the changes since the last write that returned bytes (in the order made):
  // only those windows are looked at, the other entries are copied as kept. When the entries kept
  // do not add up to `parked` (a change not told), every window is compared as by the call above.
  std::optional<std::vector<uint8_t>> encode(ParkedView parked, std::span<const Change> changes,
                                             const std::vector<HiddenApp>& hiddenApps);
  // The same, told only which windows changed (in any order, repeats allowed): each is looked up.
  std::optional<std::vector<uint8_t>> encode(ParkedView parked, std::span<const WindowID> changed,
                                             const std::vector<HiddenApp>& hiddenApps);
  // Forgets every kept entry (the record was removed).
  void clear();

 private:
  // One window's entry: its record's fields, with the strings and the encoded text in the
  // arena, so that a write reads one contiguous table and one contiguous arena rather than a
  // node and a few heap strings per window.
  struct Slot {
    WindowID wid = 0;
    Pid pid = 0;
    Rect frame;
    uint32_t at = 0;  // in the arena: the bundle identifier, the title, then the entry's text
    uint32_t bundleLength = 0, titleLength = 0, textLength = 0;
    int8_t extra = -1;  // absent, false or true: -1, 0, 1
    // In the record now. The entries of windows that left it are kept for a while: a window
    // parked again with the same record (a workspace shown, then left again) takes its text back
    // rather than being encoded again. They are dropped whole once they outnumber both the
    // entries in the record and the floor.
    bool inRecord = false;
  };

  bool same(const Slot& slot, const ParkedWindow& record) const;
  // Encodes the record into fresh room at the arena's end; false, with nothing kept, when a value
  // cannot be written.
  bool store(Slot& slot, const ParkedWindow& record);
  std::string_view text(const Slot& slot) const {
    return {arena_.data() + slot.at + slot.bundleLength + slot.titleLength, slot.textLength};
  }
  // Puts the slots of windows new to the table in their places.
  void mergeAdded();
  std::optional<std::vector<uint8_t>> assemble(const std::vector<HiddenApp>& hiddenApps);
  void enter(Slot& slot);
  void retire(Slot& slot);
  void trimRetired();
  void compactArena();

  std::vector<Slot> slots_;  // by window
  std::string arena_;
  size_t arenaLive_ = 0;      // the arena's bytes the slots use
  size_t inRecord_ = 0;       // entries in the record
  size_t inRecordBytes_ = 0;  // the length of their texts
  static constexpr size_t kRetiredFloor = 1024;
  // Room reused by every write.
  std::vector<uint64_t> told_;  // the changes by window, then order made
  std::vector<Change> looked_;
  std::vector<Slot> added_, merged_;
  std::string spareArena_;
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
