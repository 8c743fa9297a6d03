#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vemble::plat {

enum class Level { Debug, Info, Default, Error };

using LogArg = std::variant<int64_t, uint64_t, double, std::string>;

// The system log. Formats use the os_log syntax: "%{public}@", "%{private}@", "%{public}d",
// "%{public}.2f", "%d", "%u", "%lld", "%llx", "%.0f", "%@", "%s", "%%". An unmarked object or
// string
// ("%@", "%s") is private, an unmarked scalar public. [any thread]
struct Log {
  virtual ~Log() = default;
  // category "" is the default log.
  virtual void write(std::string_view category, Level level, std::string_view format,
                     std::span<const LogArg> args) = 0;
};

// One conversion of a format string.
struct LogSpec {
  bool isPrivate = false;
  char conversion = 0;  // '@', 'd', 'i', 'u', 'x', 'X', 'f', 'g', 'e', 's', 'c'
};

// Renders a format with its arguments; private values become "<private>" when redactPrivate.
// A malformed format or a missing argument renders "<?>" in its place and sets *malformed.
std::string renderLog(std::string_view format, std::span<const LogArg> args, bool redactPrivate,
                      bool* malformed = nullptr);
// Both renderings in one pass: the full text and the one with private values redacted.
struct RenderedLog {
  std::string text, redacted;
  bool malformed = false;
};
RenderedLog renderLogBoth(std::string_view format, std::span<const LogArg> args);
// The conversions of a format, in order.
std::vector<LogSpec> parseLogFormat(std::string_view format, bool* malformed = nullptr);

namespace detail {
template <class T>
LogArg toLogArg(T&& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return int64_t{v ? 1 : 0};
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    return static_cast<int64_t>(v);
  } else if constexpr (std::is_integral_v<D>) {
    return static_cast<uint64_t>(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    return static_cast<double>(v);
  } else if constexpr (std::is_enum_v<D>) {
    return static_cast<int64_t>(v);
  } else {
    return std::string(std::forward<T>(v));
  }
}
}  // namespace detail

Log& log();

// logf("Workspaces", Level::Info, "switched to %{private}@", name);
template <class... A>
void logf(std::string_view category, Level level, std::string_view format, A&&... args) {
  LogArg a[sizeof...(A) + 1] = {detail::toLogArg(std::forward<A>(args))..., LogArg{int64_t{0}}};
  log().write(category, level, format, std::span<const LogArg>(a, sizeof...(A)));
}

}  // namespace vemble::plat
