/*
 * Keeps a preferences domain in memory and as a JSON document on disk, with byte values and large
 * values in files of their own that the document names. Writes change memory first, then a
 * temporary file is renamed over the old one. A value file is written before the document that
 * names it, and storeKey() removes one only after the document has let go of it. The mutex m_
 * guards the state, and the private helpers expect it to be held. synchronize() retries failed
 * writes, flushes, then rereads files whose stamps differ from the remembered ones.
 */
#include "platform/host/HostDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "platform/host/UniqueFd.h"

namespace vemble::plat::host {

namespace {

using Json = nlohmann::ordered_json;

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes make 24 bits, cut into four 6-bit indexes; missing bytes count as zero and show as
// padding. The single byte 0x4D gives the indexes 19 and 16, so TQ==.
std::string base64(const Bytes& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) n |= uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kB64[(n >> 18) & 63];
    out += kB64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kB64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kB64[n & 63] : '=';
  }
  return out;
}

// The exact inverse of base64(): one bad character, a length that is no multiple of 4 or misplaced
// padding refuses the whole text. TQ== has two pads, so only the top byte, 0x4D, is put out.
std::optional<Bytes> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t n = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      uint32_t v;
      // Padding counts only in the last two places of the last group. Anywhere else the sign falls
      // through to the alphabet lookup, is not found and refuses the text.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v = 0, ++pad;
      } else if (pad) {
        return std::nullopt;  // data after padding
      } else if (const char* p = std::strchr(kB64, c); p && c) {
        // strchr also finds the terminating zero, hence the test of c above; without it a NUL
        // character would pass as the value 64.
        v = static_cast<uint32_t>(p - kB64);
      } else {
        return std::nullopt;
      }
      n = n << 6 | v;
    }
    out.push_back(static_cast<uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(n));
  }
  return out;
}

// Values go out through the writer every stored record uses: numbers in their shortest
// round-trip spelling, and no indentation inside a value, so the text grows with the value and
// not with the square of its depth.
void writeValue(json::Writer& w, const Value& v) {
  std::visit(
      [&w](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          w.null();
        } else if constexpr (std::is_same_v<T, bool>) {
          w.boolean(x);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          w.integer(x);
        } else if constexpr (std::is_same_v<T, double>) {
          // JSON has no spelling for NaN or the infinities, so they go out as a tagged object,
          // such as {"$double":"-inf"}, which fromJson() turns back into the number.
          if (std::isfinite(x)) return w.number(x);
          w.beginObject();
          w.key("$double");
          w.string(std::isnan(x) ? "nan" : x > 0 ? "inf" : "-inf");
          w.endObject();
        } else if constexpr (std::is_same_v<T, std::string>) {
          w.string(x);
        } else if constexpr (std::is_same_v<T, Bytes>) {
          w.beginObject();
          w.key("$data");
          w.string(base64(x));
          w.endObject();
        } else if constexpr (std::is_same_v<T, Date>) {
          w.beginObject();
          w.key("$date");
          if (std::isfinite(x.since2001))
            w.number(x.since2001);
          else
            w.null();  // reads back as no date, as it always did
          w.endObject();
        } else if constexpr (std::is_same_v<T, Array>) {
          w.beginArray();
          for (const auto& e : x) writeValue(w, e);
          w.endArray();
        } else if constexpr (std::is_same_v<T, Dict>) {
          // A lone "$…" key would read back as a tag.
          const bool wrapped = x.size() == 1 && x.begin()->key.starts_with('$');
          // A dictionary whose one key is $date goes out as {"$dict":{"$date":5}}, and fromJson()
          // takes the wrapper off again. With two or more keys no wrapper is needed, as tags are
          // looked for only in objects of one member.
          if (wrapped) w.beginObject(), w.key("$dict");
          w.beginObject();
          for (const auto& [key, value] : x) {
            w.key(key);
            writeValue(w, value);
          }
          w.endObject();
          if (wrapped) w.endObject();
        }
      },
      static_cast<const ValueBase&>(v));
}

// wantsFile() measures this text and writeValueFile() stores it, so the size that decides on a
// file is the size of the payload written.
std::string compactText(const Value& v) {
  std::string text;
  json::Writer w(text);
  writeValue(w, v);
  return text;
}

// A document: one member a line, each value compact.
class DocumentText {
 public:
  void member(std::string_view key, const Value& v) {
    start(key);
    json::Writer w(text_);
    writeValue(w, v);
  }
  void fileMember(std::string_view key, std::string_view fileName) {
    start(key);
    json::Writer w(text_);
    w.beginObject();
    w.key("$file");
    w.string(fileName);
    w.endObject();
  }
  // A length of 1 means that only the opening brace is there, so an empty document becomes {} on
  // one line. The text is moved out, which leaves the object spent.
  std::string done() && {
    text_ += text_.size() == 1 ? "}\n" : "\n}\n";
    return std::move(text_);
  }

 private:
  // The comma goes before each member but the first, told by the length of 1. The key gets a
  // writer of its own, so the separators and line breaks here stay outside the writer's view.
  void start(std::string_view key) {
    text_ += text_.size() == 1 ? "\n  " : ",\n  ";
    json::Writer w(text_);
    w.string(key);
    text_ += ": ";
  }
  std::string text_ = "{";
};

// Declared early because dictFromJson() and fromJson() call each other.
Value fromJson(const Json& j);

Dict dictFromJson(const Json& j) {
  Dict d;
  for (const auto& [key, value] : j.items()) d.set(key, fromJson(value));
  return d;
}

// Throws on a malformed tag; decodeMembers() and loadValueFile() catch that and treat the whole
// text as unreadable. The recursion goes one call deeper per level, so both check the nesting
// before they parse.
Value fromJson(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return Value();
    case Json::value_t::boolean:
      return j.get<bool>();
    case Json::value_t::number_integer:
      return j.get<int64_t>();
    case Json::value_t::number_unsigned: {
      uint64_t u = j.get<uint64_t>();
      // The parser gives non-negative whole numbers this type, so a plain 5 comes through here.
      // Above INT64_MAX the value becomes a double and may lose its low digits.
      if (u <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(u);
      return static_cast<double>(u);
    }
    case Json::value_t::number_float:
      return j.get<double>();
    case Json::value_t::string:
      return j.get<std::string>();
    case Json::value_t::array: {
      Array a;
      a.reserve(j.size());
      for (const auto& e : j) a.push_back(fromJson(e));
      return a;
    }
    case Json::value_t::object: {
      // Only an object with a single member can be a tag. {"$data":"TQ==","x":1} is read as an
      // ordinary dictionary.
      if (j.size() == 1) {
        auto only = j.begin();
        const std::string& tag = only.key();
        const Json& inner = only.value();
        if (tag == "$data") {
          if (!inner.is_string()) throw std::runtime_error("$data is not a string");
          auto bytes = unbase64(inner.get<std::string>());
          if (!bytes) throw std::runtime_error("$data is not base64");
          return *bytes;
        }
        if (tag == "$date") {
          if (!inner.is_number()) throw std::runtime_error("$date is not a number");
          return Date{inner.get<double>()};
        }
        if (tag == "$double") {
          std::string s = inner.is_string() ? inner.get<std::string>() : "";
          if (s == "nan") return std::nan("");
          if (s == "inf") return HUGE_VAL;
          if (s == "-inf") return -HUGE_VAL;
          throw std::runtime_error("$double is not nan, inf or -inf");
        }
        if (tag == "$dict") {
          if (!inner.is_object()) throw std::runtime_error("$dict is not an object");
          // The inner object goes straight to dictFromJson(), so its own lone $ key is read as a
          // key and not as a tag.
          return dictFromJson(inner);
        }
      }
      return dictFromJson(j);
    }
    default:
      throw std::runtime_error("not a property-list value");
  }
}

// A number counts only if the whole text is used up: 12 is an integer, 1.5 a double, and 12px
// stays a string. An integer too large for 64 bits is tried as a double, and inf stays a string
// because it is not finite.
Value parseArgument(const std::string& text) {
  const char* end = text.data() + text.size();
  int64_t i;
  if (auto r = std::from_chars(text.data(), end, i);
      r.ec == std::errc() && r.ptr == end && !text.empty())
    return i;
  double d;
  if (auto r = std::from_chars(text.data(), end, d);
      r.ec == std::errc() && r.ptr == end && !text.empty() && std::isfinite(d))
    return d;
  return text;
}

// Reads errno at the time of the call, so it has to come straight after the call that failed.
std::string errnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// mkdir -p with 0700, as the XDG base directory rules ask for folders a program creates.
bool makeFolder(const std::string& folder) {
  // Makes each parent in turn: for /a/b it stops at index 2 for /a and at 4, the end, for /a/b.
  // Starting at 1 skips the leading slash. EEXIST is the usual case and is accepted.
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    std::string part = folder.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// write() may take only part of the data, so the rest is offered again. A result of 0 counts as
// failure, which keeps the loop from spinning without progress.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The file is opened anew, as fsync flushes the file's data whichever descriptor wrote it. For a
// folder it makes renames and removals in it durable.
bool fsyncPath(const std::string& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

// Together with the process id this gives each temporary file its own name, even with several
// stores or threads in one process.
std::atomic<unsigned> gTempCounter{0};

constexpr std::string_view kFileTag = "$file";
constexpr std::string_view kValueMagic = "vemble-value 1 ";

// CRC-32 (the IEEE polynomial of zlib and PNG), eight bytes a step.
struct CrcTables {
  // t[k][i] is what byte i adds to the checksum when k more bytes follow it. That lets eight bytes
  // be looked up separately and joined with XOR.
  std::array<std::array<uint32_t, 256>, 8> t{};
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};

uint32_t crc32Of(std::string_view data) {
  static const CrcTables tables;
  const auto& t = tables.t;
  uint32_t c = 0xFFFFFFFFu;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t n = data.size();
  // The first byte of a step has seven after it, so it uses t[7], and the last uses t[0]. The word
  // is put together byte by byte, so the result does not depend on the host's byte order.
  for (; n >= 8; p += 8, n -= 8) {
    uint32_t lo =
        c ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  // The 0 to 7 bytes left over: 20 bytes take two steps above and four here.
  for (; n; ++p, --n) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return ~c;
}

// A data payload of the five bytes hello gets the header "vemble-value 1 data 5 3610a686" and a
// line feed. The buffer holds eight hex digits and the final zero.
std::string valueHeader(std::string_view kind, std::string_view payload) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", crc32Of(payload));
  return std::string(kValueMagic) + std::string(kind) + " " + std::to_string(payload.size()) + " " +
         crc + "\n";
}

// Reads to the end of the file rather than to a known size. On failure the text may already hold a
// part, so callers drop it.
bool readWhole(int fd, std::string& text, std::string& problem) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    text.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

HostDefaults::HostDefaults(std::string domain, std::string folder, std::vector<std::string> args,
                           Reporter report, Options options)
    : domain_(std::move(domain)),
      folder_(std::move(folder)),
      path_(folder_ + "/" + domain_ + ".json"),
      globalPath_(folder_ + "/" + std::string(Prefs::kGlobal) + ".json"),
      args_(argumentDomain(args)),
      options_(std::move(options)),
      report_(std::move(report)) {
  if (!report_)
    report_ = [](const std::string& m) { std::fprintf(stderr, "vemble: %s\n", m.c_str()); };
  std::lock_guard g(m_);
  loadAll();
  // Needs inFile_ as loadAll() leaves it, to tell inline values from those that already have a
  // file.
  moveLargeValuesOut();
}

// A relative XDG_CONFIG_HOME is ignored, so the folder does not depend on the working directory.
std::string HostDefaults::defaultFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vemble";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/vemble";
}

// The arguments -scale 2 -x give only scale = 2, since a name in last place has no value. Words
// without a dash, and a lone dash, are passed over.
Dict HostDefaults::argumentDomain(std::span<const std::string> args) {
  Dict d;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i].size() < 2 || args[i][0] != '-') continue;
    d.set(args[i].substr(1), parseArgument(args[i + 1]));
    // Steps over the value, so that in -offset -5 the -5 is not taken for the next name.
    ++i;
  }
  return d;
}

// Writes each value inline, whatever its size; file markers come only from writeDocument().
std::string HostDefaults::encodeDocument(const Dict& domain) {
  DocumentText text;
  for (const auto& [key, value] : domain) text.member(key, value);
  return std::move(text).done();
}

namespace {

bool isFileMarker(const Json& j) {
  return j.is_object() && j.size() == 1 && j.begin().key() == kFileTag;
}

// The document's values, with each {"$file": name} member kept as a name in *files (in document
// order, its place in the result held by an empty value).
std::optional<Dict> decodeMembers(std::string_view text, std::string* error,
                                  std::vector<std::pair<std::string, Json>>* files) {
  try {
    // Checked on the raw text, before parsing, because fromJson() recurses once per level and a
    // deep document could exhaust the stack.
    if (json::nestedDeeperThan(text))
      throw std::runtime_error("nested deeper than " + std::to_string(json::kMaxDepth) + " levels");
    Json j = Json::parse(text);
    if (!j.is_object()) throw std::runtime_error("the document is not an object");
    Dict d;
    for (const auto& [key, value] : j.items()) {
      if (isFileMarker(value)) {
        // Without a list to collect into, as from decodeDocument(), a marker member is left out of
        // the result. With one, the empty value holds the key's place until loadAll() fills or
        // erases it.
        if (files) {
          files->emplace_back(key, value.begin().value());
          d.set(key, Value());
        }
        continue;
      }
      d.set(key, fromJson(value));
    }
    return d;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace

std::optional<Dict> HostDefaults::decodeDocument(std::string_view text, std::string* error) {
  return decodeMembers(text, error, nullptr);
}

// Domain app and key a.b give app.a%2Eb.value. Slash, dot and percent are among the escaped
// characters, so a key cannot lead out of the folder and two keys cannot share a name. No result
// means the name is too long, and wantsFile() then keeps the value inline.
std::optional<std::string> HostDefaults::valueFileName(std::string_view domain,
                                                       std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name(domain);
  name += '.';
  for (char c : key) {
    auto u = static_cast<unsigned char>(c);
    // isalnum depends on the locale, so bytes from 0x80 up are escaped regardless. Otherwise a
    // file's name could change with the locale.
    if (std::isalnum(u) && u < 0x80) {
      name += c;
    } else if (c == '_' || c == '-') {
      name += c;
    } else {
      name += '%';
      name += kHex[u >> 4];
      name += kHex[u & 15];
    }
  }
  name += ".value";
  if (name.size() > 255) return std::nullopt;  // NAME_MAX
  return name;
}

// Callers pass only keys that have a file name, as wantsFile(), loadDocument() and valueFileKeys()
// let no others through.
std::string HostDefaults::valuePath(const std::string& key) const {
  return folder_ + "/" + valueFileName(domain_, key).value_or("");
}

// Keeps a broken file from being reported at each synchronize(). The file's entry is erased after
// a good read or write, so a later fault is reported again.
void HostDefaults::reportOnce(const std::string& path, const std::string& message) {
  if (std::find(reportedBroken_.begin(), reportedBroken_.end(), path) != reportedBroken_.end())
    return;
  reportedBroken_.push_back(path);
  report_(message);
}

namespace {

// Opens and reads a whole file, noting its version. ENOENT: nullopt with *missing set.
std::optional<std::string> readVersioned(const std::string& path, std::string& problem,
                                         bool* missing, struct stat* st) {
  *missing = false;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    *missing = errno == ENOENT;
    problem = std::strerror(errno);
    return std::nullopt;
  }
  // Asks the open descriptor and not the path, so the version belongs to the bytes read even if
  // another file is renamed over the path meanwhile.
  if (::fstat(fd.get(), st) != 0) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  text.reserve(static_cast<size_t>(st->st_size));
  if (!readWhole(fd.get(), text, problem)) return std::nullopt;
  return text;
}

}  // namespace

// A list in fileKeys marks the store's own document, no list the global one. A missing file and an
// unreadable one both read as empty, but only an unreadable document of its own enters
// unreadable_, which makes replaceFile() copy its bytes before writing over them.
Dict HostDefaults::loadDocument(const std::string& path, std::vector<std::string>* fileKeys) {
  std::string problem;
  bool missing;
  struct stat st {};
  std::optional<std::string> text = readVersioned(path, problem, &missing, &st);
  // The stamp is what synchronize() later compares with the disk. It stays all zero if nothing was
  // read: a file still absent then counts as unchanged, while one that exists but could not be
  // read is tried again.
  stamps_[path] = text ? Stamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                               static_cast<uint64_t>(st.st_size),
                               int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec}
                       : Stamp{};
  if (missing) {
    std::erase(reportedBroken_, path);
    unreadable_.erase(path);
    return {};
  }
  if (text) {
    std::vector<std::pair<std::string, Json>> files;
    if (auto d = decodeMembers(*text, &problem, &files)) {
      std::erase(reportedBroken_, path);
      unreadable_.erase(path);
      for (auto& [key, name] : files) {
        if (!fileKeys) {  // the global domain has no value files here
          d->erase(key);
          continue;
        }
        // Only a name this store gives the key: the document never points anywhere else.
        std::optional<std::string> expected = valueFileName(domain_, key);
        if (expected && name.is_string() && name.get<std::string>() == *expected) {
          fileKeys->push_back(key);
        } else {
          d->erase(key);
          reportOnce(path + " " + key, "user defaults " + path + ": \"" + key +
                                           "\" points to no file of its own; reading it as absent");
        }
      }
      return std::move(*d);
    }
  }
  if (fileKeys) {  // the global domain is never written here
    unreadable_.insert(path);
    reportOnce(path, "user defaults " + path + " cannot be read (" + problem +
                         "); reading it as empty but for the values in files of their own, and "
                         "keeping its bytes aside before anything replaces it");
  } else {
    reportOnce(path,
               "user defaults " + path + " cannot be read (" + problem + "); reading it as empty");
  }
  return {};
}

// Checks the magic, the header, the length and the checksum in that order, and only then uses the
// payload. Each failure leaves its reason in problem and ends in the shared report at the bottom,
// with the key read as absent.
std::optional<Value> HostDefaults::loadValueFile(const std::string& key) {
  const std::string path = valuePath(key);
  std::string problem;
  bool missing;
  struct stat st {};
  std::optional<std::string> text = readVersioned(path, problem, &missing, &st);
  stamps_[path] = text ? Stamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                               static_cast<uint64_t>(st.st_size),
                               int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec}
                       : Stamp{};
  std::optional<Value> value;
  if (text) {
    // "vemble-value 1 <kind> <length> <crc32>\n" and the payload.
    std::string_view rest(*text);
    size_t eol = rest.find('\n');
    if (!rest.starts_with(kValueMagic) || eol == std::string_view::npos) {
      problem = "not a value file";
    } else {
      std::string_view header = rest.substr(kValueMagic.size(), eol - kValueMagic.size());
      std::string_view payload = rest.substr(eol + 1);
      // The first and last space part the three fields: in "data 5 3610a686" they are at 4 and 6,
      // which leaves 5 as the length. A header with fewer than two spaces fails the test below.
      size_t sp1 = header.find(' '), sp2 = header.rfind(' ');
      std::string_view kind = header.substr(0, sp1);
      uint64_t length = 0;
      uint32_t crc = 0;
      bool parsed = sp1 != std::string_view::npos && sp2 > sp1;
      if (parsed) {
        std::string_view lengthText = header.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string_view crcText = header.substr(sp2 + 1);
        auto l = std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length);
        auto c = std::from_chars(crcText.data(), crcText.data() + crcText.size(), crc, 16);
        // Both numbers have to use up their text, so a length such as 5x is a broken header and
        // not a 5.
        parsed = l.ec == std::errc() && l.ptr == lengthText.data() + lengthText.size() &&
                 c.ec == std::errc() && c.ptr == crcText.data() + crcText.size();
      }
      if (!parsed || (kind != "data" && kind != "json")) {
        problem = "a broken header";
      } else if (payload.size() != length) {
        problem =
            "holds " + std::to_string(payload.size()) + " of " + std::to_string(length) + " bytes";
      } else if (crc32Of(payload) != crc) {
        problem = "the checksum does not match";
      } else if (kind == "data") {
        value = Bytes(payload.begin(), payload.end());
      } else {
        try {
          if (json::nestedDeeperThan(payload))
            throw std::runtime_error("nested deeper than " + std::to_string(json::kMaxDepth) +
                                     " levels");
          value = fromJson(Json::parse(payload));
        } catch (const std::exception& e) {
          problem = e.what();
        }
      }
    }
  } else if (missing) {
    problem = "missing";
  }
  if (value) {
    std::erase(reportedBroken_, path);
    unreadable_.erase(path);
    return value;
  }
  // An absent file has no bytes to lose. Any other failure marks the path, so that its content is
  // copied aside before a write or removal.
  if (missing) {
    unreadable_.erase(path);
  } else {
    unreadable_.insert(path);
  }
  reportOnce(path, "user defaults " + path + " cannot be read (" + problem + "); reading \"" + key +
                       "\" as absent");
  return std::nullopt;
}

// Rebuilds the list of keys from file names when the document that should hold it is unreadable.
// Undoing the escapes is not enough: app.x.k.value starts with app. too, but its key x.k would be
// stored as app.x%2Ek.value, so the comparison at the end refuses it.
std::vector<std::string> HostDefaults::valueFileKeys() const {
  std::vector<std::string> keys;
  const std::string prefix = domain_ + ".";
  constexpr std::string_view suffix = ".value";
  DIR* dir = ::opendir(folder_.c_str());
  if (!dir) return keys;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) &&
        name.ends_with(suffix))
      names.emplace_back(name);
  }
  ::closedir(dir);
  // readdir gives names in no fixed order; sorting makes the rebuilt domain come out the same each
  // time.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string_view escaped =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::string key;
    bool ok = true;
    for (size_t i = 0; i < escaped.size() && ok; ++i) {
      if (escaped[i] != '%') {
        key += escaped[i];
        continue;
      }
      unsigned byte = 0;
      // Two characters have to follow the percent sign, and both have to be hex digits; the first
      // test also keeps the read inside the name.
      ok = i + 2 < escaped.size() &&
           std::from_chars(escaped.data() + i + 1, escaped.data() + i + 3, byte, 16).ptr ==
               escaped.data() + i + 3;
      key += static_cast<char>(byte);
      i += 2;
    }
    // Only a name this store would give the key, so nothing else in the folder is taken.
    if (ok && valueFileName(domain_, key) == name) keys.push_back(std::move(key));
  }
  return keys;
}

// Copies a file's bytes to a dated neighbour and returns the copy's path, or an empty string if
// there is no copy. Callers take the empty string as a sign not to overwrite the original. If the
// newest copy already holds the same bytes, its path is returned and nothing is written.
std::string HostDefaults::keepAside(const std::string& path) {
  std::string problem;
  bool missing;
  struct stat st {};
  std::optional<std::string> bytes = readVersioned(path, problem, &missing, &st);
  if (!bytes) {
    if (!missing) report_("user defaults " + path + " cannot be kept aside: " + problem);
    return {};
  }
  const size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash);
  const std::string stem = path.substr(slash + 1) + ".unreadable-";
  auto keptNames = [&] {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (dirent* e = ::readdir(dir))
        if (std::string_view(e->d_name).starts_with(stem)) names.emplace_back(e->d_name);
      ::closedir(dir);
    }
    std::sort(names.begin(), names.end());  // oldest first: the names hold the date
    return names;
  };
  const std::vector<std::string> before = keptNames();
  // The same bytes kept last time (a start that read them again) are not kept twice.
  if (const std::vector<std::string>& names = before; !names.empty()) {
    bool same = false;
    std::string newest = folder + "/" + names.back();
    if (UniqueFd fd(::open(newest.c_str(), O_RDONLY | O_CLOEXEC)); fd.valid()) {
      std::string text, ignored;
      same = readWhole(fd.get(), text, ignored) && text == *bytes;
    }
    if (same) return newest;
  }
  char stamp[32] = "";
  const time_t now = ::time(nullptr);
  struct tm utc {};
  if (::gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::string dated = stamp;
  // A clock set back: the copy still goes after the newest one.
  if (!before.empty() && before.back().compare(stem.size(), std::string::npos, dated) > 0)
    dated = before.back().substr(stem.size(), dated.size());
  std::string kept;
  // The first try has no suffix, then come -02 to -99. Two digits keep the names in order as text,
  // and a name without a suffix sorts before the same name with one. If no name is free, kept
  // stays empty and the caller leaves the original alone.
  for (int n = 1; n < 100 && kept.empty(); ++n) {
    char suffix[16] = "";
    if (n > 1) std::snprintf(suffix, sizeof suffix, "-%02d", n);
    const std::string leaf = stem + dated + suffix;
    // Names sort by age: a new copy sorts after every earlier one, even one of this second.
    if (!before.empty() && leaf <= before.back()) continue;
    std::string name = folder + "/" + leaf;
    // Never over an earlier copy.
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      report_(errnoText("user defaults " + path + " cannot be kept aside: create " + name));
      return {};
    }
    // A copy counts only once it is flushed. A partial one is removed, or it would later pass for
    // the newest copy.
    if (!writeAll(fd.get(), *bytes) || ::fsync(fd.get()) != 0) {
      report_(errnoText("user defaults " + path + " cannot be kept aside: write " + name));
      ::unlink(name.c_str());
      return {};
    }
    kept = std::move(name);
  }
  if (kept.empty()) return {};
  // Flushes the folder as well, so that the copy's name is on disk before the caller replaces the
  // original.
  fsyncPath(folder, O_DIRECTORY);
  std::vector<std::string> names = keptNames();
  // Deletes from the oldest end: with a limit of 3 and five names, indexes 0 and 1 go. The copy
  // just made is spared whatever its place.
  for (size_t i = 0; i + kKeptUnreadable < names.size(); ++i) {
    std::string old = folder + "/" + names[i];
    if (old != kept) ::unlink(old.c_str());
  }
  report_("user defaults " + path + " could not be read; its bytes are kept in " + kept);
  return kept;
}

// Stands before each replacement or removal of a file. False means the bytes could not be copied
// and the file has to stay. Clearing the mark on success keeps the next write from copying the
// new, good content.
bool HostDefaults::keepIfUnreadable(const std::string& path) {
  if (!unreadable_.contains(path)) return true;
  // Only a file holds bytes to keep (a folder in its place is no document).
  struct stat st {};
  // lstat does not follow a link: replacing or unlinking the path takes away only the link, and
  // the file behind it stays.
  const bool file = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (file && keepAside(path).empty()) return false;
  unreadable_.erase(path);
  return true;
}

// For callers that find a stored value unusable themselves: it copies the file holding the key,
// whether or not loading had marked it. A key known only from the arguments or the global domain
// gives an empty result.
std::string HostDefaults::keepUnreadable(std::string_view key) {
  std::lock_guard g(m_);
  std::string path;
  if (inFile_.contains(key))
    path = valuePath(std::string(key));
  else if (own_.find(key))
    path = path_;  // an inline value: the document that holds it
  if (path.empty()) return {};
  std::string kept = keepAside(path);
  if (!kept.empty()) unreadable_.erase(path);
  return kept;
}

// Replaces the domain in memory with what is on disk, so unsaved changes would be lost.
// synchronize() therefore calls it only after its writes have succeeded.
void HostDefaults::loadAll() {
  std::vector<std::string> fileKeys;
  own_ = loadDocument(path_, &fileKeys);
  inFile_.clear();
  if (unreadable_.contains(path_)) {
    // What lives in files of its own does not depend on the document's bytes.
    fileKeys = valueFileKeys();
    // Empty values as placeholders, like those decodeMembers() leaves; the loop below fills or
    // erases both kinds alike.
    for (const std::string& key : fileKeys) own_.set(key, Value());
    if (!fileKeys.empty())
      report_("user defaults " + path_ + ": " + std::to_string(fileKeys.size()) +
              " values found again in files of their own");
  }
  for (const std::string& key : fileKeys) {
    if (std::optional<Value> v = loadValueFile(key)) {
      own_.set(key, std::move(*v));  // in its place in the document's order
      inFile_.insert(key);
    } else {
      own_.erase(key);
    }
  }
  global_ = loadDocument(globalPath_, nullptr);
}

// Bytes go to a file at any size, strings by their raw length, arrays and dictionaries by the
// length of their JSON text. A size equal to the limit stays inline, as do numbers, booleans and
// dates.
bool HostDefaults::wantsFile(std::string_view key, const Value& v) const {
  if (!valueFileName(domain_, key)) return false;
  if (std::holds_alternative<Bytes>(v)) return true;
  if (const auto* s = std::get_if<std::string>(&v)) return s->size() > kLargeValueBytes;
  if (!std::holds_alternative<Array>(v) && !std::holds_alternative<Dict>(v)) return false;
  return compactText(v).size() > kLargeValueBytes;
}

// Writes a temporary file beside the target and renames it over, so a reader finds either the old
// content or the new, not a mixture. When durable, the data is flushed before the rename and the
// folder after it. On failure the problem is reported and false returned; the caller records what
// to retry.
bool HostDefaults::replaceFile(const std::string& path, std::span<const std::string_view> parts,
                               bool durable) {
  std::string temp =
      path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(gTempCounter.fetch_add(1));
  if (!keepIfUnreadable(path)) {
    report_("user defaults not saved: " + path + " holds unreadable bytes that cannot be kept");
    return false;
  }
  std::string problem;
  struct stat st {};
  auto writeTemp = [&] {
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return errnoText("create " + temp);
    for (std::string_view part : parts)
      if (!writeAll(fd.get(), part)) return errnoText("write " + temp);
    // The rename keeps the inode, size and modification time, so this stat describes the final
    // file too. With it as the stamp, synchronize() does not take the store's own write for a
    // foreign change.
    if ((durable && ::fsync(fd.get()) != 0) || ::fstat(fd.get(), &st) != 0)
      return errnoText("write " + temp);
    return std::string();
  };
  if (!makeFolder(folder_)) {
    problem = errnoText("create " + folder_);
  } else if (problem = writeTemp(); problem.empty()) {
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      problem = errnoText("replace " + path);
    } else if (durable && !fsyncPath(folder_, O_DIRECTORY)) {
      problem = errnoText("sync " + folder_);
    }
  }
  // If only the folder sync failed, the rename has already happened and the unlink finds nothing.
  // The write still counts as failed, so a retry writes the file again.
  if (!problem.empty()) {
    ::unlink(temp.c_str());
    report_("user defaults not saved: " + problem);
    return false;
  }
  stamps_[path] = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<uint64_t>(st.st_size),
                   int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
  // A write that is not durable leaves both the file and the folder to syncWritten(), since the
  // rename itself lives in the folder.
  if (durable) {
    unsynced_.erase(path);
  } else {
    unsynced_.insert(path);
    unsynced_.insert(folder_);
  }
  std::erase(reportedBroken_, path);
  return true;
}

// Keys in inFile_ go out as a file name, the others with their value. The outcome stays in
// documentFailed_, which retryFailed() looks at.
bool HostDefaults::writeDocument(bool durable) {
  DocumentText document;
  for (const auto& [key, value] : own_) {
    if (inFile_.contains(key))
      document.fileMember(key, *valueFileName(domain_, key));
    else
      document.member(key, value);
  }
  std::string text = std::move(document).done();
  std::string_view parts[] = {text};
  documentFailed_ = !replaceFile(path_, parts, durable);
  return !documentFailed_;
}

bool HostDefaults::writeValueFile(const std::string& key, const Value& v, bool durable) {
  // Declared out here because payload is only a view: it points into this text or into the bytes
  // of v, and both have to last until replaceFile() returns.
  std::string jsonText;
  std::string_view payload;
  std::string_view kind = "data";
  if (const Bytes* b = std::get_if<Bytes>(&v)) {
    payload = std::string_view(reinterpret_cast<const char*>(b->data()), b->size());
  } else {
    jsonText = compactText(v);
    payload = jsonText;
    kind = "json";
  }
  std::string header = valueHeader(kind, payload);
  std::string_view parts[] = {header, payload};
  if (!replaceFile(valuePath(key), parts, durable)) {
    failedKeys_.insert(key);
    return false;
  }
  failedKeys_.erase(key);
  return true;
}

// Call it once the document no longer names the file. If unreadable bytes cannot be kept aside,
// the file stays where it is.
void HostDefaults::removeValueFile(const std::string& key) {
  std::string path = valuePath(key);
  if (!keepIfUnreadable(path)) return;
  if (::unlink(path.c_str()) == 0) unsynced_.insert(folder_);
  stamps_.erase(path);
  unsynced_.erase(path);
  std::erase(reportedBroken_, path);
}

// Brings the disk in line with own_, which the caller has already changed; a key that is gone from
// it means a removal. Nothing is returned: failures stay in failedKeys_ and documentFailed_ for a
// later retry.
void HostDefaults::storeKey(const std::string& key, bool durable) {
  // What earlier calls wrote becomes durable no later than this write.
  if (durable) syncWritten();
  const Value* v = own_.find(key);
  if (v && wantsFile(key, *v)) {
    // If this fails, the document is left alone and goes on naming whatever it named before. When
    // it works for a key that already had a file, the document's text would not change, so it is
    // not rewritten unless its last write failed.
    if (!writeValueFile(key, *v, durable)) return;
    // The file first, then the document that points at it.
    if (inFile_.insert(key).second || documentFailed_) writeDocument(durable);
    return;
  }
  failedKeys_.erase(key);
  // Erased before the document is written, so that the value goes inline, or not at all if the key
  // was removed.
  bool wasInFile = inFile_.erase(key) > 0;
  // The document stops pointing at the file before the file goes.
  if (writeDocument(durable) && wasInFile) removeValueFile(key);
}

bool HostDefaults::retryFailed(bool durable) {
  // Loops over a copy, because writeValueFile() and the erase below change failedKeys_ on the way.
  for (const std::string& key : std::set<std::string, std::less<>>(failedKeys_)) {
    const Value* v = own_.find(key);
    if (!v || !wantsFile(key, *v)) {
      failedKeys_.erase(key);
      continue;
    }
    // A key that gets its file only now is not yet named in the document, so the document is
    // marked for the rewrite below.
    if (writeValueFile(key, *v, durable) && inFile_.insert(key).second) documentFailed_ = true;
  }
  if (documentFailed_) writeDocument(durable);
  return failedKeys_.empty() && !documentFailed_;
}

// Flushes what earlier writes left in unsynced_, the files first and the folder last. If one
// fails, the whole set is kept and tried again next time.
bool HostDefaults::syncWritten() {
  if (unsynced_.empty()) return true;
  bool ok = true;
  for (const std::string& path : unsynced_) {
    if (path == folder_) continue;
    // ENOENT is no failure: the file is gone, and there is nothing left to flush.
    if (!fsyncPath(path, 0) && errno != ENOENT) {
      report_(errnoText("user defaults not synchronised: " + path));
      ok = false;
    }
  }
  if (!fsyncPath(folder_, O_DIRECTORY)) {
    report_(errnoText("user defaults not synchronised: " + folder_));
    ok = false;
  }
  if (ok) unsynced_.clear();
  return ok;
}

// Gives a file to inline values that wantsFile() sends to one, as in a document written by hand.
// Only inFile_ changes, not own_, so the values in memory stay the same.
void HostDefaults::moveLargeValuesOut() {
  bool moved = false;
  for (const auto& [key, value] : own_) {
    if (inFile_.contains(key) || !wantsFile(key, value)) continue;
    // Durable: the document that drops the inline copy must never outlive the file.
    if (writeValueFile(key, value, true)) {
      inFile_.insert(key);
      moved = true;
    }
  }
  failedKeys_.clear();  // what did not move stays inline in the document, as it was
  if (moved) writeDocument(true);
}

// The first hit wins: arguments, then the domain, then the global domain. The value is copied out,
// since a reference would outlive the lock.
std::optional<Value> HostDefaults::get(std::string_view key) const {
  std::lock_guard g(m_);
  for (const Dict* d : {&args_, &own_, &global_})
    if (const Value* v = d->find(key)) return *v;
  return std::nullopt;
}

void HostDefaults::set(std::string_view key, Value value) {
  // Returns before the lock is taken, because remove() takes it itself.
  if (value.isNone()) return remove(key);  // setting nothing removes, as the platform does
  std::lock_guard g(m_);
  std::string k(key);
  own_.set(k, std::move(value));
  storeKey(k, isDurable(key));
}

void HostDefaults::remove(std::string_view key) {
  std::lock_guard g(m_);
  if (own_.erase(key)) {
    // The key is already gone from own_, so storeKey() finds no value, rewrites the document
    // without it and then deletes its file, if it had one.
    storeKey(std::string(key), isDurable(key));
  } else if (documentFailed_ || !failedKeys_.empty()) {
    // Nothing to remove, but an earlier removal may have failed on disk after it left memory.
    // Removing the same key again thus tries the write again.
    retryFailed(false);
  }
}

Dict HostDefaults::persistentDomain() const {
  std::lock_guard g(m_);
  return own_;
}

// Writes the new value files, then the document, then deletes files that are no longer used. If
// the document cannot be written, the old files stay, because the old document still names them.
void HostDefaults::replacePersistentDomain(Dict domain) {
  std::lock_guard g(m_);
  std::set<std::string, std::less<>> before = std::move(inFile_);
  own_ = std::move(domain);
  // A moved-from set may hold anything, so it is cleared before it is filled again.
  inFile_.clear();
  failedKeys_.clear();
  // A value whose file could not be written is left out of inFile_, so the document takes it
  // inline, while failedKeys_ keeps it for a retry.
  for (const auto& [key, value] : own_)
    if (wantsFile(key, value) && writeValueFile(key, value, false)) inFile_.insert(key);
  if (!writeDocument(false)) return;
  for (const std::string& key : before)
    if (!inFile_.contains(key)) removeValueFile(key);
}

void HostDefaults::removePersistentDomain() {
  std::lock_guard g(m_);
  own_ = Dict();
  failedKeys_.clear();
  // A document that is already absent counts as removed. If it cannot be deleted, or its
  // unreadable bytes cannot be kept, the other way is to write an empty one and then drop the
  // files it named.
  if (!keepIfUnreadable(path_) || (::unlink(path_.c_str()) != 0 && errno != ENOENT)) {
    // Replacing with an empty document still removes every value.
    std::set<std::string, std::less<>> before = std::move(inFile_);
    inFile_.clear();
    if (writeDocument(false))
      for (const std::string& key : before) removeValueFile(key);
    return;
  }
  unsynced_.insert(folder_);
  stamps_.erase(path_);
  unsynced_.erase(path_);
  documentFailed_ = false;
  std::erase(reportedBroken_, path_);
  // Every value file of the domain, those a crash left behind included.
  inFile_.clear();
  const std::string prefix = domain_ + ".";
  if (DIR* dir = ::opendir(folder_.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
      std::string_view name = e->d_name;
      if (name.starts_with(prefix) && name.ends_with(".value")) names.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
      std::string path = folder_ + "/" + name;
      if (keepIfUnreadable(path)) ::unlink(path.c_str());
      stamps_.erase(path);
      unsynced_.erase(path);
    }
  }
}

namespace {

// A path that cannot be examined matches only the all-zero stamp, so a file that was absent and
// still is counts as unchanged. Replacing a file gives a new inode, while an edit in place shows
// in the size or time.
bool sameVersion(const std::string& path, uint64_t dev, uint64_t ino, uint64_t size,
                 int64_t mtimeNs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return dev == 0 && ino == 0 && size == 0 && mtimeNs == 0;
  return static_cast<uint64_t>(st.st_dev) == dev && static_cast<uint64_t>(st.st_ino) == ino &&
         static_cast<uint64_t>(st.st_size) == size &&
         int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec == mtimeNs;
}

}  // namespace

// Writes first, reads second: as long as a write or flush fails it returns false and leaves memory
// as it is. After that it takes in what other processes changed, judged by the stamps.
bool HostDefaults::synchronize() {
  std::lock_guard g(m_);
  // Memory stays ahead of the files after a failed write; nothing is re-read over it.
  if (!retryFailed(true)) return false;
  if (!syncWritten()) return false;
  auto unchanged = [&](const std::string& path) {
    const Stamp& s = stamps_[path];
    return sameVersion(path, s.dev, s.ino, s.size, s.mtimeNs);
  };
  // A changed document may name other files, so everything is loaded again. Otherwise only the
  // value files and the global document that changed are read.
  if (!unchanged(path_)) {
    loadAll();
    return true;
  }
  // A copy again, since a file that has become unreadable removes its key from inFile_ inside the
  // loop.
  for (const std::string& key : std::set<std::string, std::less<>>(inFile_)) {
    if (unchanged(valuePath(key))) continue;
    if (std::optional<Value> v = loadValueFile(key)) {
      own_.set(key, std::move(*v));
    } else {
      own_.erase(key);
      inFile_.erase(key);
    }
  }
  if (!unchanged(globalPath_)) global_ = loadDocument(globalPath_, nullptr);
  return true;
}

}  // namespace vemble::plat::host
