/*
 * Checks, at the instant of an effect, whether the stored defaults already list the window or
 * process it touches, and returns a sentence naming the breach or an empty string. Each check
 * looks first at its switch in `checks`, then looks a window id or pid up in one of two decoded
 * records. The records are mutable caches that stale() empties when their defaults key has to be
 * decoded again, so even these const methods write to shared state.
 */
#include "platform/sim/WriteAhead.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "platform/sim/DisplayLayout.h"
#include "platform/sim/SimBasics.h"
#include "platform/sim/WindowStack.h"

namespace vemble::plat::sim {

namespace {

// The stored JSON of a defaults key that holds data; absent when missing or not JSON.
std::optional<nlohmann::json> storedJson(const SimDefaults& defaults, const char* key) {
  auto v = defaults.get(key);
  const Bytes* data = v ? asBytes(*v) : nullptr;
  if (!data) return std::nullopt;
  // With exceptions turned off by the last argument, malformed bytes yield a discarded value
  // instead of a throw.
  auto j = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// Adds the number `field` of every object in `list` to `out`.
void collect(const nlohmann::json& list, const char* field, std::set<double>& out) {
  if (!list.is_array()) return;
  for (const auto& e : list)
    if (e.is_object() && e.contains(field) && e[field].is_number())
      out.insert(e[field].get<double>());
}

// Whether `listed` holds n as a JSON number equal to it.
bool holds(const std::set<double>& listed, int64_t n) {
  return listed.contains(static_cast<double>(n));
}

// The number that ends the text: in "SIGSTOP pid 501" the last non-digit is at index 11, so the
// digits from index 12 give 501. Text without trailing digits, or without any non-digit before
// them, gives -1.
int64_t lastNumber(const std::string& args) {
  size_t at = args.find_last_not_of("0123456789");
  return at == std::string::npos || at + 1 >= args.size() ? -1 : std::stoll(args.substr(at + 1));
}

}  // namespace

bool WriteAhead::inParkZone(const Rect& frame) const {
  if (layout_.showsMoreThan3(frame)) return false;
  for (const auto& d : layout_.all()) {
    const Rect& b = d.spec.bounds;
    // For a display spanning x from 0 to 1440, a left edge from 1437 to 1441 counts here, and on
    // the next line a right edge from -1 to 3.
    if (std::fabs(frame.minX() - (b.maxX() - 1)) <= 2) return true;
    if (std::fabs(frame.maxX() - (b.minX() + 1)) <= 2) return true;
  }
  return false;
}

bool WriteAhead::stale(const char* key, Listed& cache) const {
  // A value from a domain that is edited in place is decoded at every check.
  std::optional<uint64_t> version;
  if (defaults_.from(key) != SimDefaults::From::Elsewhere) version = defaults_.ownVersion(key);
  if (version && cache.version == version) return false;
  // Emptied before decoding, so a record that has gone missing or malformed lists nothing rather
  // than its former numbers.
  cache = {};
  cache.version = version;
  return true;
}

const WriteAhead::Listed& WriteAhead::recoveryRecord() const {
  if (stale("recoveryStateV2", recovery_))
    if (auto record = storedJson(defaults_, "recoveryStateV2"); record && record->is_object()) {
      if (record->contains("parked")) collect((*record)["parked"], "windowID", recovery_.windows);
      if (record->contains("hiddenApps")) collect((*record)["hiddenApps"], "pid", recovery_.pids);
    }
  return recovery_;
}

// The record is an array of applications, each with its own "procs" list; the pids of all of them
// are merged into one set.
const WriteAhead::Listed& WriteAhead::frozenRecord() const {
  if (stale("frozenV1", frozen_))
    if (auto record = storedJson(defaults_, "frozenV1"); record && record->is_array())
      for (const auto& app : *record)
        if (app.is_object() && app.contains("procs")) collect(app["procs"], "pid", frozen_.pids);
  return frozen_;
}

std::string WriteAhead::afterMove(WindowID moved) const {
  if (!checks.parks) return {};
  const SimWindow* w = windows_.find(moved);
  if (!w || !inParkZone(w->frame)) return {};
  if (holds(recoveryRecord().windows, moved)) return {};
  return "window " + std::to_string(moved) +
         " reached the park zone before \"recoveryStateV2\" "
         "listed it";
}

std::string WriteAhead::beforeSignal(const std::string& args) const {
  // Signals other than SIGSTOP pass without a lookup.
  if (!checks.stops || !args.starts_with("SIGSTOP")) return {};
  int64_t pid = lastNumber(args);
  if (holds(frozenRecord().pids, pid)) return {};
  return "SIGSTOP reached pid " + std::to_string(pid) + " before \"frozenV1\" listed it";
}

std::string WriteAhead::beforeHide(const std::string& args) const {
  if (!checks.hides || args.find("not-running") != std::string::npos) return {};
  int64_t pid = lastNumber(args);
  if (holds(recoveryRecord().pids, pid)) return {};
  return "the program hid pid " + std::to_string(pid) + " before \"recoveryStateV2\" listed it";
}

}  // namespace vemble::plat::sim
