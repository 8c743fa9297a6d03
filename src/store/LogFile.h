#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

namespace vemble {

// The opt-in plain-text log file for field diagnosis: "Library/Logs/Vemble.log" in the home
// folder, switched on only by setting the user default "fileLog" by hand (read once; a change
// applies at the next launch). One line per event: a local wall-clock stamp
// "yyyy-MM-dd HH:mm:ss.SSS", a blank, the message. The file is created readable by its owner only
// and removed once it grows past 5,000,000 bytes; its folder is never created, and a file that
// exists but cannot be opened or written is left as it is. Every file access runs on the serial
// queue "com.vemble.filelog"; failures are swallowed.
//
// While the file is on, two detached threads watch for stalls of the main thread and of the
// window server for the life of the process.
class FileLog {
 public:
  static constexpr uint64_t kSizeLimit = 5'000'000;

  // The user default "fileLog", read once, at the first use on whichever thread that is; no
  // thread waits for the main thread. [any thread]
  static bool enabled();
  // Appends the message with the current time; nothing when the file is off. [any thread]
  static void write(std::string_view message);
  // The same, building the message only when the file is on.
  template <class F>
  requires std::invocable<F>
  static void write(F&& message) {
    if (enabled()) write(std::string_view(std::string(std::forward<F>(message)())));
  }
  // The file's path.
  static std::string url();
  // A wall-clock time (seconds since 1970) as the file stamps it, in the local time given by the
  // offset (seconds east of UTC).
  static std::string stamp(double wall, int utcOffset);
  // When the file is on: writes the launch line and starts the two stall-watch threads. Once, by
  // the launch sequence. [main]
  static void startStallWatch();
};

}  // namespace vemble
