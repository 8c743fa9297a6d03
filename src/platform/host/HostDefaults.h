#pragma once

#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/Defaults.h"

namespace vemble::plat::host {

// User defaults as one typed JSON document per domain, <folder>/<domain>.json, where the folder
// is $XDG_CONFIG_HOME/vemble (~/.config/vemble without it). Kinds stay apart on disk: booleans,
// integers and doubles keep their JSON kinds (a double is written with a fraction, "2.0"), a
// string is a string, and the rest are tagged objects: {"$data": base64}, {"$date": seconds since
// 2001}, {"$double": "nan" | "inf" | "-inf"} for what JSON numbers cannot hold, and {"$dict":
// {...}} around a dictionary whose only key starts with "$", so it never reads back as a tag.
//
// Reads search the argument domain ("-key value" pairs of the command line; a value that reads
// as an integer or a double is one, anything else a string), then the own domain, then the
// global domain's file (NSGlobalDomain.json beside it; read-only here).
//
// Every set or remove replaces the file atomically (a temporary file in the same folder, then
// rename) before it returns, so a crash never leaves half a file and never loses a returned
// write; synchronize() adds fsync of the file and the folder (power loss) and re-reads what
// other processes wrote. A file that cannot be read or parsed is reported once and read as
// empty; it stays as it is until the next write replaces it.
//
// Safe from any thread.
class HostDefaults final : public Defaults {
 public:
  using Reporter = std::function<void(const std::string& message)>;

  // args: the command line after the program name. report: where problems go (stderr when
  // empty).
  HostDefaults(std::string domain, std::string folder, std::vector<std::string> args,
               Reporter report = {});

  // $XDG_CONFIG_HOME/vemble, or ~/.config/vemble when it is unset or not absolute.
  static std::string defaultFolder();
  static Dict argumentDomain(std::span<const std::string> args);
  // The document's text and its reading; the reading fails (nullopt, *error says why) on
  // anything but an object of well-formed values.
  static std::string encodeDocument(const Dict& domain);
  static std::optional<Dict> decodeDocument(std::string_view text, std::string* error = nullptr);

  std::optional<Value> get(std::string_view key) const override;
  void set(std::string_view key, Value value) override;
  void remove(std::string_view key) override;
  Dict persistentDomain() const override;
  void replacePersistentDomain(Dict domain) override;
  void removePersistentDomain() override;
  bool synchronize() override;
  std::string domainName() const override { return domain_; }

  const std::string& path() const { return path_; }

 private:
  Dict load(const std::string& path, bool* broken);
  bool store(bool durable);  // writes own_; false (reported) on failure
  void reportOnce(const std::string& path, const std::string& message);

  mutable std::mutex m_;
  const std::string domain_, folder_, path_, globalPath_;
  const Dict args_;
  Dict own_, global_;
  bool dirty_ = false;  // the last write failed: memory is ahead of the file
  std::vector<std::string> reportedBroken_;
  Reporter report_;
};

}  // namespace vemble::plat::host
