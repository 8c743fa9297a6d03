#pragma once

#include <functional>
#include <memory>

#include "platform/Web.h"

class QNetworkAccessManager;

namespace vemble::plat::host {

// HTTP over Qt Network on the main loop: no thread of its own, the reply arrives as a main-loop
// event. Only http and https addresses are requested; anything else answers status 0 at once.
// Construct and use on the main thread.
class HostHttp final : public Http {
 public:
  HostHttp();
  ~HostHttp() override;
  HostHttp(const HostHttp&) = delete;
  HostHttp& operator=(const HostHttp&) = delete;
  void send(HttpRequest request, std::function<void(HttpReply)> done) override;

 private:
  std::unique_ptr<QNetworkAccessManager> nam_;
};

}  // namespace vemble::plat::host
