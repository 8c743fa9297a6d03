#include "services/LinkRouter.h"

#include "platform/Platform.h"

namespace vemble {

namespace {
struct LinkRouterState {
  std::vector<std::string> opened;
};
}  // namespace

void LinkRouter::open(const std::string& url) {
  plat::services().get<LinkRouterState>().opened.push_back(url);
}

const std::vector<std::string>& LinkRouter::opened() {
  return plat::services().get<LinkRouterState>().opened;
}

}  // namespace vemble
