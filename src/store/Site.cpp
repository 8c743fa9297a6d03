/*
 * Returns the site address fixed at build time by VEMBLE_SITE_URL.
 */
#include "store/Site.h"

#ifndef VEMBLE_SITE_URL
#define VEMBLE_SITE_URL "https://vemble.app/"
#endif

namespace vemble {

std::string siteBaseURL() {
  return VEMBLE_SITE_URL;
}

}  // namespace vemble
