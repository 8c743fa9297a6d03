#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/UrlHandoff.h"

class QDBusConnection;

namespace vemble::plat::host {

// One running program per login session, and the hand-off to it over the session bus.
//
// The first program owns the bus name "com.vemble.app" and offers two calls on
// "/com/vemble/app", interface "com.vemble.app.Handoff": Open(as urls) and Reopen(). Nothing else
// is exported. A call counts only from a peer of the same user (the bus daemon vouches for the
// caller's uid); URLs are plain data for the program's URL handler, delivered in order as
// main-queue entries. A later program started with URLs (or none) finds the name taken, hands its
// URLs (or a reopen) to the running one and exits.
//
// Construct and use on the main thread after the Qt application exists.
class UrlHandoffBus final : public UrlHandoff {
 public:
  static constexpr const char* kService = "com.vemble.app";
  static constexpr const char* kPath = "/com/vemble/app";
  static constexpr const char* kInterface = "com.vemble.app.Handoff";

  // Takes the name for this program; false when another program of this session holds it (or
  // there is no session bus: then nothing is handed anywhere and the program runs alone).
  static bool claim(const QDBusConnection& bus);
  // The second program's side: the URLs in order (or a reopen when there are none). An error text
  // when the running program could not be reached.
  static std::optional<std::string> handOff(const QDBusConnection& bus,
                                            const std::vector<std::string>& urls);

  UrlHandoffBus(const QDBusConnection& bus, RunLoop& main);
  ~UrlHandoffBus() override;
  UrlHandoffBus(const UrlHandoffBus&) = delete;
  UrlHandoffBus& operator=(const UrlHandoffBus&) = delete;

  Token onURL(std::function<void(std::string)> onMain) override;
  Token onReopen(Task onMain) override;

  // The calls as the bus delivers them (after the peer check).
  void deliverURLs(const std::vector<std::string>& urls);
  void deliverReopen();

 private:
  class Adaptor;
  RunLoop& main_;
  std::unique_ptr<Adaptor> adaptor_;
  std::shared_ptr<std::function<void(std::string)>> url_;
  std::shared_ptr<Task> reopen_;
  // What arrived before anyone listened.
  std::deque<std::string> pendingURLs_;
  int pendingReopens_ = 0;
};

}  // namespace vemble::plat::host
