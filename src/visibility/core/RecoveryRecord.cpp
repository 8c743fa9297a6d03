#include "visibility/core/RecoveryRecord.h"

#include <span>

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

}  // namespace RecoveryRecord

}  // namespace vemble
