#include "platform/host/HostDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/host/UniqueFd.h"

namespace vemble::plat::host {

namespace {

using Json = nlohmann::ordered_json;

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v = 0, ++pad;
      } else if (pad) {
        return std::nullopt;  // data after padding
      } else if (const char* p = std::strchr(kB64, c); p && c) {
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

Json toJson(const Value& v);

Json dictToJson(const Dict& d) {
  Json o = Json::object();
  for (const auto& [key, value] : d) o[key] = toJson(value);
  // A lone "$…" key would read back as a tag.
  if (d.size() == 1 && d.begin()->key.starts_with('$')) return Json{{"$dict", std::move(o)}};
  return o;
}

Json toJson(const Value& v) {
  return std::visit(
      [](const auto& x) -> Json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, double>) {
          if (std::isfinite(x)) return x;
          return Json{{"$double", std::isnan(x) ? "nan" : x > 0 ? "inf" : "-inf"}};
        } else if constexpr (std::is_same_v<T, Bytes>) {
          return Json{{"$data", base64(x)}};
        } else if constexpr (std::is_same_v<T, Date>) {
          return Json{{"$date", x.since2001}};
        } else if constexpr (std::is_same_v<T, Array>) {
          Json a = Json::array();
          for (const auto& e : x) a.push_back(toJson(e));
          return a;
        } else if constexpr (std::is_same_v<T, Dict>) {
          return dictToJson(x);
        } else {
          return x;  // bool, int64_t, std::string
        }
      },
      static_cast<const ValueBase&>(v));
}

Value fromJson(const Json& j);

Dict dictFromJson(const Json& j) {
  Dict d;
  for (const auto& [key, value] : j.items()) d.set(key, fromJson(value));
  return d;
}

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
          return dictFromJson(inner);
        }
      }
      return dictFromJson(j);
    }
    default:
      throw std::runtime_error("not a property-list value");
  }
}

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

std::string errnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// mkdir -p with 0700, as the XDG base directory rules ask for folders a program creates.
bool makeFolder(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    std::string part = folder.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool fsyncPath(const std::string& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

std::atomic<unsigned> gTempCounter{0};

}  // namespace

HostDefaults::HostDefaults(std::string domain, std::string folder, std::vector<std::string> args,
                           Reporter report)
    : domain_(std::move(domain)),
      folder_(std::move(folder)),
      path_(folder_ + "/" + domain_ + ".json"),
      globalPath_(folder_ + "/" + std::string(Prefs::kGlobal) + ".json"),
      args_(argumentDomain(args)),
      report_(std::move(report)) {
  if (!report_)
    report_ = [](const std::string& m) { std::fprintf(stderr, "vemble: %s\n", m.c_str()); };
  std::lock_guard g(m_);
  bool broken;
  own_ = load(path_, &broken);
  global_ = load(globalPath_, &broken);
}

std::string HostDefaults::defaultFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vemble";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/vemble";
}

Dict HostDefaults::argumentDomain(std::span<const std::string> args) {
  Dict d;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i].size() < 2 || args[i][0] != '-') continue;
    d.set(args[i].substr(1), parseArgument(args[i + 1]));
    ++i;
  }
  return d;
}

std::string HostDefaults::encodeDocument(const Dict& domain) {
  Json o = Json::object();
  for (const auto& [key, value] : domain) o[key] = toJson(value);
  // Invalid UTF-8 in a string must not throw: it is replaced, the rest is kept.
  return o.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<Dict> HostDefaults::decodeDocument(std::string_view text, std::string* error) {
  try {
    Json j = Json::parse(text);
    if (!j.is_object()) throw std::runtime_error("the document is not an object");
    return dictFromJson(j);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

void HostDefaults::reportOnce(const std::string& path, const std::string& message) {
  if (std::find(reportedBroken_.begin(), reportedBroken_.end(), path) != reportedBroken_.end())
    return;
  reportedBroken_.push_back(path);
  report_(message);
}

Dict HostDefaults::load(const std::string& path, bool* broken) {
  *broken = false;
  std::string text, problem;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) {
      std::erase(reportedBroken_, path);
      return {};
    }
    problem = std::strerror(errno);
  } else {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) problem = std::strerror(errno);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
  }
  if (problem.empty()) {
    if (auto d = decodeDocument(text, &problem)) {
      std::erase(reportedBroken_, path);
      return std::move(*d);
    }
  }
  *broken = true;
  reportOnce(path, "user defaults " + path + " cannot be read (" + problem +
                       "); reading it as empty until the next write replaces it");
  return {};
}

bool HostDefaults::store(bool durable) {
  std::string text = encodeDocument(own_);
  std::string temp = path_ + ".tmp." + std::to_string(::getpid()) + "." +
                     std::to_string(gTempCounter.fetch_add(1));
  std::string problem;
  auto writeTemp = [&] {
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return errnoText("create " + temp);
    if (!writeAll(fd.get(), text) || (durable && ::fsync(fd.get()) != 0))
      return errnoText("write " + temp);
    return std::string();
  };
  if (!makeFolder(folder_)) {
    problem = errnoText("create " + folder_);
  } else if (problem = writeTemp(); problem.empty()) {
    if (::rename(temp.c_str(), path_.c_str()) != 0) {
      problem = errnoText("replace " + path_);
    } else if (durable && !fsyncPath(folder_, O_DIRECTORY)) {
      problem = errnoText("sync " + folder_);
    }
  }
  if (!problem.empty()) {
    ::unlink(temp.c_str());
    dirty_ = true;
    report_("user defaults not saved: " + problem);
    return false;
  }
  dirty_ = false;
  std::erase(reportedBroken_, path_);
  return true;
}

std::optional<Value> HostDefaults::get(std::string_view key) const {
  std::lock_guard g(m_);
  for (const Dict* d : {&args_, &own_, &global_})
    if (const Value* v = d->find(key)) return *v;
  return std::nullopt;
}

void HostDefaults::set(std::string_view key, Value value) {
  if (value.isNone()) return remove(key);  // setting nothing removes, as the platform does
  std::lock_guard g(m_);
  own_.set(std::string(key), std::move(value));
  store(false);
}

void HostDefaults::remove(std::string_view key) {
  std::lock_guard g(m_);
  if (own_.erase(key) || dirty_) store(false);
}

Dict HostDefaults::persistentDomain() const {
  std::lock_guard g(m_);
  return own_;
}

void HostDefaults::replacePersistentDomain(Dict domain) {
  std::lock_guard g(m_);
  own_ = std::move(domain);
  store(false);
}

void HostDefaults::removePersistentDomain() {
  std::lock_guard g(m_);
  own_ = Dict();
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    // Replacing with an empty document still removes every value.
    store(false);
    return;
  }
  dirty_ = false;
  std::erase(reportedBroken_, path_);
}

bool HostDefaults::synchronize() {
  std::lock_guard g(m_);
  if (dirty_) {
    if (!store(true)) return false;  // memory stays ahead of the file; nothing is re-read
  } else {
    bool haveFile = ::access(path_.c_str(), F_OK) == 0;
    if ((haveFile && !fsyncPath(path_, 0)) ||
        (::access(folder_.c_str(), F_OK) == 0 && !fsyncPath(folder_, O_DIRECTORY))) {
      report_(errnoText("user defaults not synchronised: " + path_));
      return false;
    }
  }
  bool broken;
  own_ = load(path_, &broken);
  global_ = load(globalPath_, &broken);
  return true;
}

}  // namespace vemble::plat::host
