#pragma once

#include <string>

namespace vemble {

// The product's web site; the guide lives under it.
std::string siteBaseURL();

}  // namespace vemble
