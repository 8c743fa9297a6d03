/*
 * Connects to the X server when the session is X11 and installs the resulting desktop into the
 * host's platform. Either refusal is logged with its reason and ends in null.
 */
#include "platform/x11/X11Session.h"

#include "platform/Log.h"
#include "platform/host/HostPlatform.h"
#include "platform/x11/X11Desktop.h"

namespace vemble::plat::x11 {

std::shared_ptr<X11Desktop> chooseDesktop(host::HostPlatform& host) {
  Platform& p = host.platform();
  std::string why;
  if (!X11Desktop::sessionIsX11(&why)) {
    logf("", Level::Default, "desktop: empty (%{public}@)", why);
    return nullptr;
  }
  std::shared_ptr<X11Desktop> desktop =
      X11Desktop::connect(host.mainLoop(), *p.workspace, *p.sys, "", &why);
  if (!desktop) {
    logf("", Level::Error, "desktop: empty (X11: %{public}@)", why);
    return nullptr;
  }
  // Reached only with a live desktop, so neither null return has called install() on p.
  desktop->install(p);
  logf("", Level::Default, "desktop: X11 on display %{public}@", desktop->x().displayName());
  return desktop;
}

}  // namespace vemble::plat::x11
