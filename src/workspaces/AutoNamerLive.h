#pragma once

#include <string>

#include "platform/Accessibility.h"
#include "platform/Apps.h"

namespace vemble::AutoNamer {

// The suggested name of a new workspace made for this window of `app` (AutoNamer::suggest over
// what the window, the files and the process tree say). `appWindowCount` is the number of the
// application's windows the window tracker knows. [main]
std::string name(const plat::AXElement& window, const plat::AppInfo& app, int appWindowCount);

}  // namespace vemble::AutoNamer
