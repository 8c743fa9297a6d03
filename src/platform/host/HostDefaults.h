#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/Defaults.h"

namespace vemble::plat::host {

// User defaults as one typed JSON document per domain, <folder>/<domain>.json, where the folder
// is $XDG_CONFIG_HOME/vemble (~/.config/vemble without it), with each large value in a file of its
// own beside it. Kinds stay apart on disk: booleans, integers and doubles keep their JSON kinds (a
// double is written with a fraction, "2.0"), a string is a string, and the rest are tagged
// objects: {"$data": base64}, {"$date": seconds since 2001}, {"$double": "nan" | "inf" | "-inf"}
// for what JSON numbers cannot hold, and {"$dict": {...}} around a dictionary whose only key
// starts with "$", so it never reads back as a tag.
//
// Large values: every data value, and any other value whose text would exceed
// kLargeValueBytes, lives in <folder>/<domain>.<key>.value (the key with every character but
// letters, digits, "_" and "-" written as %XX), and the document holds {"$file": that name} in its
// place. Writing such a value replaces only its file; writing a small one rewrites only the small
// document. The file is a header line, "vemble-value 1 <data|json> <length> <crc32>", then the
// payload: the bytes themselves, or the value's document text. A value file that is missing,
// short, or fails its checksum is reported and read as absent; the rest of the domain reads as
// usual. A document written by earlier builds (large values inline) is moved to this layout when
// the store opens it.
//
// Reads search the argument domain ("-key value" pairs of the command line; a value that reads
// as an integer or a double is one, anything else a string), then the own domain, then the
// global domain's file (NSGlobalDomain.json beside it; read-only here).
//
// Every set or remove replaces its files atomically (a temporary file in the same folder, then
// rename) before it returns, in the order of the calls, so a crash never leaves half a value and
// never loses a returned write. A value that moves into its own file is written before the
// document that points at it, and a file is removed only after the document stopped pointing at
// it, so a crash between the two leaves the earlier state whole.
//
// Durability against power loss: synchronize() syncs every file written since the last sync and
// the folder; a write of a key in Options::durableKeys (the write-ahead records) does so before it
// returns, after first syncing what earlier calls wrote, so what is durable is always a prefix of
// the calls. Neither re-reads a file to do so. synchronize() then picks up what other processes
// wrote: it re-reads a file only when its inode, size or modification time is no longer the one
// this store last wrote or read. A document that cannot be read or parsed is reported once and
// read as empty, but for the values in files of their own, which are found again by their names.
//
// Unreadable bytes are never lost to a write: before a document or value file that failed to read
// (or that a caller could not use, keepUnreadable()) is replaced or removed, its bytes are kept
// beside it as "<name>.unreadable-<UTC date and time>", never overwritten, the newest
// kKeptUnreadable per file; the report says where. A file that cannot be kept is not replaced.
//
// Safe from any thread.
class HostDefaults final : public Defaults {
 public:
  using Reporter = std::function<void(const std::string& message)>;

  // Values longer than this (as document text) live in their own file; data values always do.
  static constexpr size_t kLargeValueBytes = 16 * 1024;
  // Copies of unreadable bytes kept per file; older ones are removed.
  static constexpr size_t kKeptUnreadable = 3;

  struct Options {
    // Keys whose every write is durable before set() or remove() returns.
    std::set<std::string, std::less<>> durableKeys;
  };

  // args: the command line after the program name. report: where problems go (stderr when
  // empty).
  HostDefaults(std::string domain, std::string folder, std::vector<std::string> args,
               Reporter report = {}, Options options = {});

  // $XDG_CONFIG_HOME/vemble, or ~/.config/vemble when it is unset or not absolute.
  static std::string defaultFolder();
  static Dict argumentDomain(std::span<const std::string> args);
  // A document's text with every value inline, and its reading; the reading fails (nullopt,
  // *error says why) on anything but an object of well-formed values. A {"$file": name} member
  // reads as absent here.
  static std::string encodeDocument(const Dict& domain);
  static std::optional<Dict> decodeDocument(std::string_view text, std::string* error = nullptr);
  // The file name a large value of `key` gets in `domain`; absent when the key is too long for a
  // file name (its value then stays in the document).
  static std::optional<std::string> valueFileName(std::string_view domain, std::string_view key);

  std::optional<Value> get(std::string_view key) const override;
  void set(std::string_view key, Value value) override;
  void remove(std::string_view key) override;
  Dict persistentDomain() const override;
  void replacePersistentDomain(Dict domain) override;
  void removePersistentDomain() override;
  bool synchronize() override;
  std::string domainName() const override { return domain_; }
  std::string keepUnreadable(std::string_view key) override;

  const std::string& path() const { return path_; }

 private:
  // What identifies one version of a file: a replaced file has a new inode.
  struct Stamp {
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtimeNs = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  void loadAll();
  Dict loadDocument(const std::string& path, std::vector<std::string>* fileKeys);
  std::optional<Value> loadValueFile(const std::string& key);
  bool wantsFile(std::string_view key, const Value& v) const;
  bool isDurable(std::string_view key) const { return options_.durableKeys.contains(key); }
  // Each writes one file and reports a failure (false).
  bool writeDocument(bool durable);
  bool writeValueFile(const std::string& key, const Value& v, bool durable);
  bool replaceFile(const std::string& path, std::span<const std::string_view> parts, bool durable);
  void removeValueFile(const std::string& key);
  // Stores `key` as own_ now holds it (absent: removed); in its own file or in the document.
  void storeKey(const std::string& key, bool durable);
  // Retries what failed earlier; true when nothing is left behind.
  bool retryFailed(bool durable);
  bool syncWritten();  // fsync of every file written since the last sync, then of the folder
  void moveLargeValuesOut();
  void reportOnce(const std::string& path, const std::string& message);
  // The value files of the domain that the folder holds, by key (for a document that failed).
  std::vector<std::string> valueFileKeys() const;
  // Keeps the bytes of `path` aside when they failed to read; false when they had to be kept and
  // could not be (the file must then stay as it is).
  bool keepIfUnreadable(const std::string& path);
  // The kept copy's path; empty on failure (reported).
  std::string keepAside(const std::string& path);
  std::string valuePath(const std::string& key) const;

  mutable std::mutex m_;
  const std::string domain_, folder_, path_, globalPath_;
  const Dict args_;
  const Options options_;
  Dict own_, global_;
  std::set<std::string, std::less<>> inFile_;      // keys the document on disk points to a file for
  std::set<std::string, std::less<>> failedKeys_;  // value files whose last write failed
  bool documentFailed_ = false;                    // the last document write failed
  std::set<std::string> unsynced_;                 // written since the last sync, not yet durable
  std::map<std::string, Stamp> stamps_;            // path → the version last written or read here
  std::vector<std::string> reportedBroken_;
  std::set<std::string> unreadable_;  // files whose bytes failed to read and are not kept yet
  Reporter report_;
};

}  // namespace vemble::plat::host
