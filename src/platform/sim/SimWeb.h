#pragma once

// The simulated machine's web: installed browsers with the system's default, and HTTP answered by
// the test's script. Every request is recorded and journaled (family "web").

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Web.h"
#include "platform/sim/Journal.h"
#include "platform/sim/SimRunLoop.h"

namespace vemble::plat::sim {

class SimBrowsers final : public Browsers {
 public:
  SimBrowsers(SimRunLoop& main, Journal& j) : main_(main), j_(j) {}

  std::vector<std::string> htmlOpeners() override;
  std::vector<Opener> httpsOpeners() override;
  std::optional<std::string> defaultOpener() override { return default_; }
  void setDefault(std::string path, std::function<void(std::optional<std::string>)> done) override;
  void open(std::string url, std::string path) override;
  void openNewInstance(std::string path, std::vector<std::string> args,
                       std::function<void(std::optional<std::string>)> done) override;

  // An installed application at `path` (also install its bundle for Apps::locate) that opens
  // HTML documents and/or https links.
  void add(std::string id, std::string path, bool html = true, bool https = true);
  void setDefaultOpener(std::optional<std::string> id) { default_ = std::move(id); }
  // The next default changes are refused with this description (none: accepted).
  void refuseDefault(std::optional<std::string> why) { refuse_ = std::move(why); }
  // New instances fail with this description (none: they start).
  void failNewInstance(std::optional<std::string> why) { failNew_ = std::move(why); }

  // What the program asked for, in order: "open <path> <url>", "new <path> <arg>…",
  // "default <path>".
  const std::vector<std::string>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

 private:
  struct Entry {
    std::string id, path;
    bool html = false, https = false;
  };
  SimRunLoop& main_;
  Journal& j_;
  std::vector<Entry> entries_;
  std::optional<std::string> default_, refuse_, failNew_;
  std::vector<std::string> calls_;
};

// Answers come from the handler after `latency` virtual seconds; a handler that answers none
// leaves the request unanswered until its time-out (status 0). Without a handler nothing answers.
class SimHttp final : public Http {
 public:
  using Handler = std::function<std::optional<HttpReply>(const HttpRequest&)>;
  SimHttp(SimRunLoop& main, Journal& j) : main_(main), j_(j) {}
  void send(HttpRequest request, std::function<void(HttpReply)> done) override;

  void setHandler(Handler handler, double latency = 0.05) {
    handler_ = std::move(handler);
    latency_ = latency;
  }
  const std::vector<HttpRequest>& requests() const { return requests_; }

 private:
  SimRunLoop& main_;
  Journal& j_;
  Handler handler_;
  double latency_ = 0.05;
  std::vector<HttpRequest> requests_;
};

}  // namespace vemble::plat::sim
