#pragma once

#include <memory>

namespace vemble::plat::host {
class HostPlatform;
}

namespace vemble::plat::x11 {

class X11Desktop;

// Picks the desktop the program manages and logs which: the X11 desktop when the program runs in
// an X11 session (DISPLAY set, Qt on xcb) and the server can be used, else the empty desktop the
// host platform starts with. Call on the main thread after installing the platform; keep the
// result until the platform's services are cleared. Null with the empty desktop.
std::shared_ptr<X11Desktop> chooseDesktop(host::HostPlatform& platform);

}  // namespace vemble::plat::x11
