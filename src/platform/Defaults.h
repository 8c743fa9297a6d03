#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"

namespace vemble::plat {

// The application's user-defaults domain. Reads search the argument domain ("-key value" pairs of
// the command line), then the application's domain, then the global domain; writes go to the
// application's domain. A set or remove survives a crash of the program as soon as it returns.
// Safe from any thread.
struct Defaults {
  virtual ~Defaults() = default;
  virtual std::optional<Value> get(std::string_view key) const = 0;
  virtual void set(std::string_view key, Value value) = 0;
  virtual void remove(std::string_view key) = 0;
  // The application's own persistent domain only.
  virtual Dict persistentDomain() const = 0;
  virtual void replacePersistentDomain(Dict domain) = 0;
  virtual void removePersistentDomain() = 0;
  // Durable against power loss; re-reads what other processes wrote. False on an I/O failure.
  virtual bool synchronize() = 0;
  virtual std::string domainName() const = 0;
  // The stored bytes of `key` could not be used: keeps them beside the store under a dated name
  // that no later write replaces (a few such copies at most, the oldest removed) and answers
  // where, or "" when nothing was kept.
  virtual std::string keepUnreadable(std::string_view key) = 0;
};

// Other applications' and the system's preference domains, read-only.
struct Prefs {
  static constexpr std::string_view kGlobal = "NSGlobalDomain";
  virtual ~Prefs() = default;
  // Synchronises the domain first.
  virtual std::optional<Value> read(std::string_view domain, std::string_view key) = 0;
  // Keys of any application for the current user and host.
  virtual std::vector<std::string> anyAppKeysCurrentHost() = 0;
  virtual std::optional<Value> readAnyAppCurrentHost(std::string_view key) = 0;
};

}  // namespace vemble::plat
