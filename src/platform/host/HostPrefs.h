#pragma once

#include "platform/Defaults.h"

namespace vemble::plat::host {

// Other programs' preference domains (the system's hot keys, trackpad gestures, Dock edge, glass
// tint, modifier remapping) have no counterpart on Linux: every read answers absent, so callers
// take their documented defaults.
class HostPrefs final : public Prefs {
 public:
  std::optional<Value> read(std::string_view, std::string_view) override { return std::nullopt; }
  std::vector<std::string> anyAppKeysCurrentHost() override { return {}; }
  std::optional<Value> readAnyAppCurrentHost(std::string_view) override { return std::nullopt; }
};

}  // namespace vemble::plat::host
