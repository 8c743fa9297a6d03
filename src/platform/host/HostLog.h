#pragma once

#include <string>
#include <string_view>

#include "platform/Log.h"

namespace vemble::plat::host {

// The system log: the journal (subsystem "com.vemble.app", one category per component, private
// values rendered "<private>") when the build has journald and its socket exists, else lines on
// stderr: "<local time> [category] message", the default log's category shown as "default".
// [any thread]
class HostLog final : public Log {
 public:
  enum class Sink { Journal, Stream };
  // The journal when it is available, else the stream.
  static Sink detect();

  // fd: where Stream lines go.
  explicit HostLog(Sink sink = detect(), int fd = 2);

  void write(std::string_view category, Level level, std::string_view format,
             std::span<const LogArg> args) override;

  // One stream line, newline included; wall is seconds since 1970, utcOffset seconds east. Pure.
  static std::string streamLine(double wall, int utcOffset, std::string_view category,
                                std::string_view message);
  // The journal's priority: debug 7, info 6, default 5 (notice), error 3.
  static int priority(Level level);

 private:
  Sink sink_;
  int fd_;
};

}  // namespace vemble::plat::host
