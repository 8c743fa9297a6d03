#include "onboarding/MoveToApplications.h"

#include "platform/Platform.h"

namespace vemble {

namespace {
struct MoveOfferState {
  // Already in place: no output, the launch goes on.
  std::function<bool()> offer = [] { return false; };
};
}  // namespace

bool MoveToApplications::runIfNeeded() {
  auto& fn = offer();
  return fn && fn();
}

std::function<bool()>& MoveToApplications::offer() {
  return plat::services().get<MoveOfferState>().offer;
}

}  // namespace vemble
