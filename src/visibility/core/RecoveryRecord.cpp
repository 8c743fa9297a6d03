#include "visibility/core/RecoveryRecord.h"

#include <algorithm>
#include <span>
#include <string_view>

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
  // One walk over both maps, both in window order: entries of windows no longer parked go, those
  // of new or changed records are encoded again.
  auto kept = entries_.begin();
  for (const auto& [wid, record] : parked) {
    while (kept != entries_.end() && kept->first < wid) kept = entries_.erase(kept);
    if (kept != entries_.end() && kept->first == wid) {
      if (!(kept->second.record == record)) {
        std::optional<std::string> text = encodeEntry(record);
        if (!text) return std::nullopt;
        kept->second = {record, std::move(*text)};
      }
    } else {
      std::optional<std::string> text = encodeEntry(record);
      if (!text) return std::nullopt;
      kept = entries_.emplace_hint(kept, wid, Entry{record, std::move(*text)});
    }
    ++kept;
  }
  entries_.erase(kept, entries_.end());
  return assemble(hiddenApps);
}

std::optional<std::vector<uint8_t>> Encoder::encode(const std::map<WindowID, ParkedWindow>& parked,
                                                    std::span<const WindowID> changed,
                                                    const std::vector<HiddenApp>& hiddenApps) {
  for (WindowID wid : changed) {
    auto now = parked.find(wid);
    if (now == parked.end()) {
      if (auto gone = entries_.extract(wid)) retire(std::move(gone));
      continue;
    }
    auto kept = entries_.find(wid);
    if (kept != entries_.end() && kept->second.record == now->second) continue;  // a repeat
    if (kept == entries_.end()) {
      // Parked again as it was when it left: its text is still good.
      if (auto back = retired_.extract(wid); back && back.mapped().record == now->second) {
        entries_.insert(std::move(back));
        continue;
      }
    }
    std::optional<std::string> text = encodeEntry(now->second);
    if (!text) {
      // The stale entry must not outlive this write: the caller tells the same windows again.
      if (kept != entries_.end()) entries_.erase(kept);
      return std::nullopt;
    }
    if (kept != entries_.end())
      kept->second = {now->second, std::move(*text)};
    else
      entries_.emplace(wid, Entry{now->second, std::move(*text)});
  }
  if (retired_.size() > std::max(entries_.size(), kRetiredFloor)) retired_.clear();
  if (entries_.size() != parked.size()) return encode(parked, hiddenApps);
  return assemble(hiddenApps);
}

void Encoder::clear() {
  while (!entries_.empty()) retire(entries_.extract(entries_.begin()));
  if (retired_.size() > kRetiredFloor) retired_.clear();
}

void Encoder::retire(Entries::node_type entry) {
  retired_.erase(entry.key());
  retired_.insert(std::move(entry));
}

std::optional<std::vector<uint8_t>> Encoder::assemble(const std::vector<HiddenApp>& hiddenApps) {
  std::optional<std::string> hidden = json::encode(hiddenApps);
  if (!hidden) return std::nullopt;
  // The frame of Coder<State>::write: {"parked":[...],"hiddenApps":[...]}.
  static constexpr std::string_view kOpen = R"({"parked":[)", kMiddle = R"(],"hiddenApps":)";
  // Room made once for the whole record, which runs to hundreds of kilobytes, and every piece
  // copied in whole.
  size_t size = kOpen.size() + kMiddle.size() + hidden->size() + 1;
  for (const auto& [wid, entry] : entries_) size += entry.text.size() + 1;
  std::vector<uint8_t> out;
  out.reserve(size);
  auto put = [&out](std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    out.insert(out.end(), bytes, bytes + s.size());
  };
  put(kOpen);
  bool first = true;
  for (const auto& [wid, entry] : entries_) {
    if (!first) out.push_back(',');
    first = false;
    put(entry.text);
  }
  put(kMiddle);
  put(*hidden);
  out.push_back('}');
  return out;
}

}  // namespace RecoveryRecord

}  // namespace vemble
