#include "visibility/core/RecoveryRecord.h"

#include <algorithm>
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

// One window's entry, into room made for a typical entry up front: a switch of many windows
// encodes hundreds of them, and growing each text step by step costs more than writing it.
std::optional<std::string> encodeEntry(const ParkedWindow& record) {
  return json::encode(record, nullptr, 192 + record.bundleID.size() + record.title.size());
}

}  // namespace

std::optional<std::vector<uint8_t>> Encoder::encode(const std::map<WindowID, ParkedWindow>& parked,
                                                    const std::vector<HiddenApp>& hiddenApps) {
  // One walk over both maps, both in window order: entries of windows no longer parked are set
  // aside, those of new or changed records are encoded again.
  auto kept = entries_.begin();
  for (const auto& [wid, record] : parked) {
    for (; kept != entries_.end() && kept->first < wid; ++kept) retire(kept->second);
    if (kept != entries_.end() && kept->first == wid) {
      if (!(kept->second.record == record)) {
        std::optional<std::string> text = encodeEntry(record);
        if (!text) return std::nullopt;
        retire(kept->second);  // its text changes
        kept->second.record = record;
        kept->second.text = std::move(*text);
      }
      enter(kept->second);
    } else {
      std::optional<std::string> text = encodeEntry(record);
      if (!text) return std::nullopt;
      kept = entries_.emplace_hint(kept, wid, Entry{record, std::move(*text), false});
      enter(kept->second);
    }
    ++kept;
  }
  for (; kept != entries_.end(); ++kept) retire(kept->second);
  trimRetired();
  return assemble(hiddenApps);
}

std::optional<std::vector<uint8_t>> Encoder::encode(const std::map<WindowID, ParkedWindow>& parked,
                                                    std::span<const WindowID> changed,
                                                    const std::vector<HiddenApp>& hiddenApps) {
  for (WindowID wid : changed) {
    auto now = parked.find(wid);
    auto kept = entries_.lower_bound(wid);
    const bool has = kept != entries_.end() && kept->first == wid;
    if (now == parked.end()) {
      if (has) retire(kept->second);
      continue;
    }
    // A repeat, or parked again as it was when it left: its text is still good.
    if (has && kept->second.record == now->second) {
      enter(kept->second);
      continue;
    }
    std::optional<std::string> text = encodeEntry(now->second);
    if (!text) {
      // The stale entry must not outlive this write: the caller tells the same windows again.
      if (has) {
        retire(kept->second);
        entries_.erase(kept);
      }
      return std::nullopt;
    }
    if (has) {
      retire(kept->second);  // its text changes
      kept->second.record = now->second;
      kept->second.text = std::move(*text);
    } else {
      kept = entries_.emplace_hint(kept, wid, Entry{now->second, std::move(*text), false});
    }
    enter(kept->second);
  }
  trimRetired();
  if (inRecord_ != parked.size()) return encode(parked, hiddenApps);
  return assemble(hiddenApps);
}

void Encoder::clear() {
  for (auto& [wid, entry] : entries_) retire(entry);
  if (entries_.size() > kRetiredFloor) entries_.clear();
}

void Encoder::enter(Entry& entry) {
  if (entry.inRecord) return;
  entry.inRecord = true;
  ++inRecord_;
  inRecordBytes_ += entry.text.size();
}

void Encoder::retire(Entry& entry) {
  if (!entry.inRecord) return;
  entry.inRecord = false;
  --inRecord_;
  inRecordBytes_ -= entry.text.size();
}

void Encoder::trimRetired() {
  const size_t retired = entries_.size() - inRecord_;
  if (retired > std::max(inRecord_, kRetiredFloor))
    std::erase_if(entries_, [](const auto& e) { return !e.second.inRecord; });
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
  for (const auto& [wid, entry] : entries_) {
    if (!entry.inRecord) continue;
    if (!first) out.push_back(',');
    first = false;
    put(entry.text);
  }
  put(kMiddle);
  put(*hidden);
  out.push_back('}');
  VEMBLE_ASSERT(out.size() == size);  // the entries in the record were counted right
  return out;
}

}  // namespace RecoveryRecord

}  // namespace vemble
