#include "platform/sim/WriteAhead.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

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
  auto j = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// Whether a list of objects holds one whose `field` is the number n.
bool lists(const nlohmann::json& list, const char* field, int64_t n) {
  if (!list.is_array()) return false;
  for (const auto& e : list)
    if (e.is_object() && e.contains(field) && e[field].is_number() && e[field].get<double>() == n)
      return true;
  return false;
}

int64_t lastNumber(const std::string& args) {
  size_t at = args.find_last_not_of("0123456789");
  return at == std::string::npos || at + 1 >= args.size() ? -1 : std::stoll(args.substr(at + 1));
}

}  // namespace

bool WriteAhead::inParkZone(const Rect& frame) const {
  if (layout_.showsMoreThan3(frame)) return false;
  for (const auto& d : layout_.all()) {
    const Rect& b = d.spec.bounds;
    if (std::fabs(frame.minX() - (b.maxX() - 1)) <= 2) return true;
    if (std::fabs(frame.maxX() - (b.minX() + 1)) <= 2) return true;
  }
  return false;
}

std::string WriteAhead::afterMove(WindowID moved) const {
  if (!checks.parks) return {};
  const SimWindow* w = windows_.find(moved);
  if (!w || !inParkZone(w->frame)) return {};
  auto record = storedJson(defaults_, "recoveryStateV2");
  if (record && record->is_object() && record->contains("parked") &&
      lists((*record)["parked"], "windowID", moved))
    return {};
  return "window " + std::to_string(moved) +
         " reached the park zone before \"recoveryStateV2\" "
         "listed it";
}

std::string WriteAhead::beforeSignal(const std::string& args) const {
  if (!checks.stops || !args.starts_with("SIGSTOP")) return {};
  int64_t pid = lastNumber(args);
  if (auto record = storedJson(defaults_, "frozenV1"); record && record->is_array())
    for (const auto& app : *record)
      if (app.is_object() && app.contains("procs") && lists(app["procs"], "pid", pid)) return {};
  return "SIGSTOP reached pid " + std::to_string(pid) + " before \"frozenV1\" listed it";
}

std::string WriteAhead::beforeHide(const std::string& args) const {
  if (!checks.hides || args.find("not-running") != std::string::npos) return {};
  int64_t pid = lastNumber(args);
  auto record = storedJson(defaults_, "recoveryStateV2");
  if (record && record->is_object() && record->contains("hiddenApps") &&
      lists((*record)["hiddenApps"], "pid", pid))
    return {};
  return "the program hid pid " + std::to_string(pid) + " before \"recoveryStateV2\" listed it";
}

}  // namespace vemble::plat::sim
