#pragma once

#include <optional>
#include <string>

namespace vemble::plat {

// The main application as a login item. The registration itself is the state: nothing else
// stores it. [main]
struct LoginItems {
  enum class Status { Enabled, NotRegistered, RequiresApproval, NotFound };
  virtual ~LoginItems() = default;
  virtual Status status() = 0;
  // Registers (true) or unregisters (false); an error text, or none.
  virtual std::optional<std::string> setEnabled(bool enabled) = 0;
};

}  // namespace vemble::plat
