#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/Services.h"
#include "platform/host/EmptyDesktop.h"
#include "platform/host/EvdevInput.h"
#include "platform/host/HostClock.h"
#include "platform/host/HostDefaults.h"
#include "platform/host/HostDispatch.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostHelpers.h"
#include "platform/host/HostHttp.h"
#include "platform/host/HostLog.h"
#include "platform/host/HostLoginItems.h"
#include "platform/host/HostPrefs.h"
#include "platform/host/HostProbes.h"
#include "platform/host/HostProcessTable.h"
#include "platform/host/HostProcesses.h"
#include "platform/host/HostSignals.h"
#include "platform/host/HostSounds.h"
#include "platform/host/HostSystemInfo.h"
#include "platform/host/PollRunLoop.h"
#include "platform/host/PortalLook.h"
#include "platform/host/SessionNotices.h"
#include "platform/host/SystemNoticeCenter.h"
#include "platform/host/UrlHandoffBus.h"
#include "platform/qt/QtFeedbackWindow.h"
#include "platform/qt/QtForms.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/qt/QtPanels.h"
#include "platform/qt/QtShell.h"

namespace vemble::plat::host {

// The program's platform on Linux: one implementation of each family, the service registry, and
// the io thread that watches the host's descriptors. The desktop families are the EmptyDesktop
// stand-in until the X11 backend exists; families without a backend yet (file panels) stay
// null.
//
// Construct on the main thread after the QApplication; install platform() with plat::install.
// Destroying it clears the services first, while every family is still there.
class HostPlatform {
 public:
  // args: the command line after the program name (the argument domain of the user defaults).
  explicit HostPlatform(std::vector<std::string> args);
  ~HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  Platform& platform() { return platform_; }
  qt::QtMainLoop& mainLoop() { return main_; }

 private:
  // Declaration order is lifetime order: the main loop and the io thread outlive every family
  // that posts to them.
  HostClock clock_;
  qt::QtMainLoop main_;
  IoThread io_;
  HostDispatch dispatch_;
  HostLog log_;
  HostDefaults defaults_;
  HostPrefs prefs_;
  NotificationCenter notes_;
  HostSystemInfo sys_;
  HostProcesses procs_;
  HostProcessTable ptable_;
  HostActivityProbes probes_;
  HostSignals signals_;
  HostFiles files_;
  EmptyDesktop desktop_;
  SystemNoticeCenter distributed_;
  HostSounds sounds_;
  HostHaptics haptics_;
  HostLoginItems login_;
  HostKeyLayout keyLayout_;
  EvdevInput input_;
  qt::QtStatusItem status_;
  qt::QtAlerts alerts_;
  qt::QtFilePanels filePanels_;
  qt::QtForms forms_;
  PortalLook look_;
  qt::QtPanels panels_;
  qt::QtLaunchServices launch_;
  HostHttp http_;
  qt::QtFeedbackWindows feedback_;
  UrlHandoffBus handoff_;
  HostHelpers helpers_;
  Services services_;
  Platform platform_;
  // Last: it delivers into the families above.
  std::unique_ptr<SessionNotices> sessionNotices_;
};

}  // namespace vemble::plat::host
