#include "onboarding/FirstRun.h"

namespace vemble {

void FirstRun::reach(const std::string&, bool) {}

}  // namespace vemble
