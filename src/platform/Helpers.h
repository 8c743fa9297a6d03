#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Ids.h"
#include "base/Value.h"
#include "platform/Types.h"

namespace vemble::plat {

// A notice from a helper program. `sender` is the process the message bus says sent it (the
// kernel's word, taken when the sender connected), never a field of the notice.
struct HelperNote {
  std::string name;
  Pid sender = 0;
  Dict info;
};

// Helper programs that this program starts itself and talks to (the tour's practice
// applications): they are installed beside its own executable, started as its children and held by
// a process descriptor, so a later process that happens to get the same pid is never taken for
// one of them.
struct Helpers {
  virtual ~Helpers() = default;
  // The folders to look for a helper's executable in, in order: beside this program's executable,
  // then the folders a build tree puts them in. [main]
  virtual std::vector<std::string> folders() = 0;
  // Starts the program with the arguments; the pid, or the reason it did not start. [main]
  virtual std::optional<Pid> start(const std::string& path, const std::vector<std::string>& args,
                                   std::string* error) = 0;
  // True while `pid` is a helper this program started and it has not ended. [main]
  virtual bool running(Pid pid) = 0;
  // A polite request to end (SIGTERM), only to a running helper of ours. [main]
  virtual bool terminate(Pid pid) = 0;
  // Notices from any process on the bus with that name, delivered on the main loop. [main]
  virtual Token observe(std::string name, std::function<void(const HelperNote&)> onMain) = 0;
  // Sends a notice to the helpers (they check that it comes from the program that started them).
  virtual void post(std::string name, Dict info) = 0;
};

}  // namespace vemble::plat
