#include "visibility/core/RecoveryRecord.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <iterator>
#include <span>
#include <string_view>

#include "base/Assert.h"
#include "base/Json.h"

namespace vemble {

void json::Coder<RecoveryRecord::ParkedWindow>::write(Writer& out,
                                                      const RecoveryRecord::ParkedWindow& w) {
  ObjectWriter(out)
      .set("windowID", w.windowID)
      .set("pid", w.pid)
      .set("bundleID", w.bundleID)
      .set("title", w.title)
      .set("frame", w.frame)
      .set("extra", w.extra)
      .done();
}

RecoveryRecord::ParkedWindow json::Coder<RecoveryRecord::ParkedWindow>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<WindowID>("windowID"),    r.required<Pid>("pid"),
          r.required<std::string>("bundleID"), r.required<std::string>("title"),
          r.required<Rect>("frame"),           r.optional<bool>("extra")};
}

void json::Coder<RecoveryRecord::HiddenApp>::write(Writer& out,
                                                   const RecoveryRecord::HiddenApp& a) {
  ObjectWriter(out).set("pid", a.pid).set("bundleID", a.bundleID).done();
}

RecoveryRecord::HiddenApp json::Coder<RecoveryRecord::HiddenApp>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<Pid>("pid"), r.required<std::string>("bundleID")};
}

void json::Coder<RecoveryRecord::State>::write(Writer& out, const RecoveryRecord::State& s) {
  ObjectWriter(out).set("parked", s.parked).set("hiddenApps", s.hiddenApps).done();
}

RecoveryRecord::State json::Coder<RecoveryRecord::State>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<std::vector<RecoveryRecord::ParkedWindow>>("parked"),
          r.required<std::vector<RecoveryRecord::HiddenApp>>("hiddenApps")};
}

namespace RecoveryRecord {

std::optional<std::string> encode(const State& state) {
  return json::encode(state);
}

std::optional<State> decode(const std::vector<uint8_t>& data, std::string* error) {
  return json::decode<State>(std::span<const uint8_t>(data), error);
}

namespace {

int8_t extraCode(const std::optional<bool>& extra) {
  return extra ? static_cast<int8_t>(*extra) : int8_t{-1};
}

// Bit for bit: 0.0 and -0.0 are equal numbers but written differently.
bool sameBits(const Rect& a, const Rect& b) {
  return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x) &&
         std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y) &&
         std::bit_cast<uint64_t>(a.w) == std::bit_cast<uint64_t>(b.w) &&
         std::bit_cast<uint64_t>(a.h) == std::bit_cast<uint64_t>(b.h);
}

}  // namespace

bool Encoder::same(const Slot& slot, const ParkedWindow& record) const {
  const char* at = arena_.data() + slot.at;
  return record.windowID == slot.wid && record.pid == slot.pid &&
         extraCode(record.extra) == slot.extra && sameBits(record.frame, slot.frame) &&
         std::string_view(at, slot.bundleLength) == record.bundleID &&
         std::string_view(at + slot.bundleLength, slot.titleLength) == record.title;
}

bool Encoder::store(Slot& slot, const ParkedWindow& record) {
  VEMBLE_ASSERT(!slot.inRecord);  // its text's length is counted while it is
  const size_t at = arena_.size();
  arena_.append(record.bundleID);
  arena_.append(record.title);
  try {
    json::Writer out(arena_);
    json::Coder<ParkedWindow>::write(out, record);
  } catch (const std::exception&) {
    arena_.resize(at);
    return false;
  }
  arenaLive_ -= size_t{slot.bundleLength} + slot.titleLength + slot.textLength;
  arenaLive_ += arena_.size() - at;
  slot.pid = record.pid;
  slot.frame = record.frame;
  slot.extra = extraCode(record.extra);
  slot.at = static_cast<uint32_t>(at);
  slot.bundleLength = static_cast<uint32_t>(record.bundleID.size());
  slot.titleLength = static_cast<uint32_t>(record.title.size());
  slot.textLength =
      static_cast<uint32_t>(arena_.size() - at - slot.bundleLength - slot.titleLength);
  return true;
}

const ParkedWindow* ParkedView::find(WindowID wid) const {
  auto it = std::lower_bound(windows.begin(), windows.end(), wid);
  return it != windows.end() && *it == wid ? records[static_cast<size_t>(it - windows.begin())]
                                           : nullptr;
}

std::optional<std::vector<uint8_t>> Encoder::encode(ParkedView parked,
                                                    const std::vector<HiddenApp>& hiddenApps) {
  // One walk over the records and the table, both in window order, into a new table: entries of
  // windows no longer parked are set aside, those of new or changed records are encoded again.
  merged_.clear();
  merged_.reserve(slots_.size() + parked.size());
  auto kept = slots_.begin();
  bool failed = false;
  for (size_t i = 0; i < parked.windows.size(); ++i) {
    if (!parked.records[i]) continue;
    const WindowID wid = parked.windows[i];
    const ParkedWindow& record = *parked.records[i];
    for (; kept != slots_.end() && kept->wid < wid; ++kept) {
      retire(*kept);
      merged_.push_back(*kept);
    }
    Slot slot;
    slot.wid = wid;
    const bool fresh = kept == slots_.end() || kept->wid != wid;
    if (!fresh) slot = *kept++;
    if (fresh || !same(slot, record)) {
      retire(slot);  // its text changes
      if (!store(slot, record)) {
        failed = true;
        if (!fresh) merged_.push_back(slot);
        break;
      }
    }
    enter(slot);
    merged_.push_back(slot);
  }
  for (; kept != slots_.end(); ++kept) {
    if (!failed) retire(*kept);
    merged_.push_back(*kept);
  }
  slots_.swap(merged_);
  if (failed) return std::nullopt;
  trimRetired();
  return assemble(hiddenApps);
}

std::optional<std::vector<uint8_t>> Encoder::encode(ParkedView parked,
                                                    std::span<const WindowID> changed,
                                                    const std::vector<HiddenApp>& hiddenApps) {
  looked_.clear();
  for (WindowID wid : changed) looked_.push_back({wid, parked.find(wid)});
  return encode(parked, looked_, hiddenApps);
}

std::optional<std::vector<uint8_t>> Encoder::encode(ParkedView parked,
                                                    std::span<const Change> changes,
                                                    const std::vector<HiddenApp>& hiddenApps) {
  // In window order, the last change of each: one pass forward through the table. Each change
  // sorts as its window and then its place among the changes, in one number.
  told_.clear();
  for (size_t i = 0; i < changes.size(); ++i)
    told_.push_back(uint64_t{changes[i].wid} << 32 | static_cast<uint32_t>(i));
  std::sort(told_.begin(), told_.end());
  added_.clear();
  auto from = slots_.begin();
  bool failed = false;
  for (size_t i = 0; i < told_.size(); ++i) {
    const auto wid = static_cast<WindowID>(told_[i] >> 32);
    if (i + 1 < told_.size() && static_cast<WindowID>(told_[i + 1] >> 32) == wid)
      continue;  // superseded
    const ParkedWindow* now = changes[static_cast<uint32_t>(told_[i])].record;
    auto slot = std::lower_bound(from, slots_.end(), wid,
                                 [](const Slot& s, WindowID w) { return s.wid < w; });
    from = slot;
    const bool has = slot != slots_.end() && slot->wid == wid;
    if (!now) {
      if (has) retire(*slot);
      continue;
    }
    // A repeat, or parked again as it was when it left: its text is still good.
    if (has && same(*slot, *now)) {
      enter(*slot);
      continue;
    }
    if (has) {
      retire(*slot);  // its text changes
      if (!store(*slot, *now)) {
        // The stale entry must not outlive this write: the caller tells the same windows again.
        arenaLive_ -= size_t{slot->bundleLength} + slot->titleLength + slot->textLength;
        slots_.erase(slot);
        failed = true;
        break;
      }
      enter(*slot);
    } else {
      Slot fresh;
      fresh.wid = wid;
      if (!store(fresh, *now)) {
        failed = true;
        break;
      }
      enter(fresh);
      added_.push_back(fresh);
    }
  }
  mergeAdded();
  if (failed) return std::nullopt;
  trimRetired();
  if (inRecord_ != parked.size()) return encode(parked, hiddenApps);
  return assemble(hiddenApps);
}

void Encoder::mergeAdded() {
  if (added_.empty()) return;
  // Both in window order: the changed windows were walked in order.
  merged_.clear();
  merged_.reserve(slots_.size() + added_.size());
  std::merge(slots_.begin(), slots_.end(), added_.begin(), added_.end(),
             std::back_inserter(merged_),
             [](const Slot& a, const Slot& b) { return a.wid < b.wid; });
  slots_.swap(merged_);
  added_.clear();
}

void Encoder::clear() {
  for (Slot& slot : slots_) retire(slot);
  if (slots_.size() > kRetiredFloor) {
    slots_.clear();
    arena_.clear();
    arenaLive_ = 0;
  }
}

void Encoder::enter(Slot& slot) {
  if (slot.inRecord) return;
  slot.inRecord = true;
  ++inRecord_;
  inRecordBytes_ += slot.textLength;
}

void Encoder::retire(Slot& slot) {
  if (!slot.inRecord) return;
  slot.inRecord = false;
  --inRecord_;
  inRecordBytes_ -= slot.textLength;
}

void Encoder::trimRetired() {
  const size_t retired = slots_.size() - inRecord_;
  if (retired > std::max(inRecord_, kRetiredFloor))
    std::erase_if(slots_, [this](const Slot& s) {
      if (s.inRecord) return false;
      arenaLive_ -= size_t{s.bundleLength} + s.titleLength + s.textLength;
      return true;
    });
  compactArena();
}

void Encoder::compactArena() {
  // Texts replaced and entries dropped leave room behind them: once it outgrows what is used,
  // the arena is written again in window order, which also keeps a write's copies in order.
  if (arena_.size() <= 2 * arenaLive_ + (64 << 10)) return;
  spareArena_.clear();
  spareArena_.reserve(arenaLive_);
  for (Slot& slot : slots_) {
    const size_t length = size_t{slot.bundleLength} + slot.titleLength + slot.textLength;
    const size_t at = spareArena_.size();
    spareArena_.append(arena_, slot.at, length);
    slot.at = static_cast<uint32_t>(at);
  }
  arena_.swap(spareArena_);
  VEMBLE_ASSERT(arena_.size() == arenaLive_);
}

std::optional<std::vector<uint8_t>> Encoder::assemble(const std::vector<HiddenApp>& hiddenApps) {
  // The hidden applications rarely change between writes: their text is kept with them.
  if (hiddenApps != hiddenApps_ || !hiddenText_) {
    std::optional<std::string> text = json::encode(hiddenApps);
    if (!text) return std::nullopt;
    hiddenApps_ = hiddenApps;
    hiddenText_ = std::move(text);
  }
  const std::string* hidden = &*hiddenText_;
  // The frame of Coder<State>::write: {"parked":[...],"hiddenApps":[...]}.
  static constexpr std::string_view kOpen = R"({"parked":[)", kMiddle = R"(],"hiddenApps":)";
  // Room made once for the whole record, which runs to hundreds of kilobytes, and every piece
  // copied in whole.
  const size_t commas = inRecord_ > 0 ? inRecord_ - 1 : 0;
  const size_t size = kOpen.size() + inRecordBytes_ + commas + kMiddle.size() + hidden->size() + 1;
  std::vector<uint8_t> out;
  out.reserve(size);
  auto put = [&out](std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    out.insert(out.end(), bytes, bytes + s.size());
  };
  put(kOpen);
  bool first = true;
  for (const Slot& slot : slots_) {
    if (!slot.inRecord) continue;
    if (!first) out.push_back(',');
    first = false;
    put(text(slot));
  }
  put(kMiddle);
  put(*hidden);
  out.push_back('}');
  VEMBLE_ASSERT(out.size() == size);  // the entries in the record were counted right
  return out;
}

}  // namespace RecoveryRecord

}  // namespace vemble
