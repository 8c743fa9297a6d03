#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vemble::plat {

// The installed web browsers and the system's choice of default browser. An application is named
// by its identifier (a bundle identifier; on Linux its desktop entry's id without ".desktop") and
// found at its path (Apps::locate). Completions run on the main queue. [main]
struct Browsers {
  struct Opener {
    std::string id;
    std::string path;
  };
  virtual ~Browsers() = default;
  // Identifiers of the installed applications that open HTML documents.
  virtual std::vector<std::string> htmlOpeners() = 0;
  // The installed applications that open https links, in the system's order; one identifier may
  // come twice when it is installed at two places.
  virtual std::vector<Opener> httpsOpeners() = 0;
  // The identifier of the application that opens https links now, none when there is none. A
  // desktop that reads it slowly answers what it read last, and reads it again when it may have
  // changed.
  virtual std::optional<std::string> defaultOpener() = 0;
  // Reads the default afresh without waiting for it; `done` receives it (on the main thread).
  virtual void readDefault(std::function<void(std::optional<std::string>)> done) {
    done(defaultOpener());
  }
  // Makes the application at `path` the default opener of http (and with it https) links; `done`
  // receives the refusal's description, or none.
  virtual void setDefault(std::string path,
                          std::function<void(std::optional<std::string>)> done) = 0;
  // Opens the link with the application at `path` the way the application always opens links.
  virtual void open(std::string url, std::string path) = 0;
  // Starts a new instance of the application at `path` with these arguments; `done` receives the
  // failure's description, or none. The arguments are passed as they are, never through a shell.
  virtual void openNewInstance(std::string path, std::vector<std::string> args,
                               std::function<void(std::optional<std::string>)> done) = 0;
};

// One HTTP exchange.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  double timeoutSeconds = 60;
};
struct HttpReply {
  int status = 0;  // 0: no response (refused, unreachable, timed out, bad address)
  std::string body;
};

// Asynchronous HTTP: `done` runs once on the main queue with the reply. [main]
struct Http {
  virtual ~Http() = default;
  virtual void send(HttpRequest request, std::function<void(HttpReply)> done) = 0;
};

}  // namespace vemble::plat
