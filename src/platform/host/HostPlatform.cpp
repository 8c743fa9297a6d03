#include "platform/host/HostPlatform.h"

#include <QDBusConnection>

#include <cstdlib>

namespace vemble::plat::host {

HostPlatform::HostPlatform(std::vector<std::string> args)
    : defaults_(
          "com.vemble.app", HostDefaults::defaultFolder(), std::move(args),
          [this](const std::string& message) {
            LogArg arg = message;
            log_.write("", Level::Error, "%{public}s", std::span<const LogArg>(&arg, 1));
          },
          // The stopped processes' record is on disk for good before a process stops. The
          // windows' record is not synced to the disk: every write replaces it whole before the
          // step it undoes returns, so it survives our own crash, and what it describes (windows
          // parked on this desktop, applications hidden on it) does not outlive a power loss.
          // A sync there cost every switch milliseconds, tens of them while the disk was busy.
          HostDefaults::Options{{"frozenV1"}}),
      procs_(io_.loop(), main_),
      probes_(procs_),
      signals_(io_.loop(), main_),
      files_(io_.loop(), main_),
      desktop_(main_, sys_),
      distributed_(main_),
      input_(io_.loop(), main_),
      status_(main_),
      alerts_(main_),
      panels_(clock_, main_, [this] { return look_.reduceMotion(); }),
      handoff_(QDBusConnection::sessionBus(), main_),
      helpers_(QDBusConnection::sessionBus(), main_, {HostHelpers::executableFolder()}) {
  platform_.clock = &clock_;
  platform_.main = &main_;
  platform_.dispatch = &dispatch_;
  platform_.defaults = &defaults_;
  platform_.prefs = &prefs_;
  platform_.notes = &notes_;
  platform_.workspace = &desktop_.workspace;
  platform_.appEvents = &desktop_.appEvents;
  platform_.distributed = &distributed_;
  platform_.log = &log_;
  platform_.ax = &desktop_.ax;
  platform_.ws = &desktop_.ws;
  platform_.front = &desktop_.front;
  platform_.screens = &desktop_.screens;
  platform_.apps = &desktop_.apps;
  platform_.taps = &desktop_.taps;
  platform_.caps = &desktop_.caps;
  platform_.browsers = &desktop_.browsers;
  platform_.wallpapers = &desktop_.wallpapers;
  platform_.procs = &procs_;
  platform_.ptable = &ptable_;
  platform_.probes = &probes_;
  platform_.sys = &sys_;
  platform_.signals = &signals_;
  platform_.files = &files_;
  platform_.services = &services_;
  platform_.sounds = &sounds_;
  platform_.haptics = &haptics_;
  platform_.login = &login_;
  platform_.keyLayout = &keyLayout_;
  platform_.hid = &input_.keyboards;
  platform_.listen = &input_.listen;
  platform_.touch = &input_.touch;
  platform_.look = &look_;
  look_.watch(QDBusConnection::sessionBus());
  platform_.status = &status_;
  platform_.alerts = &alerts_;
  platform_.filePanels = &filePanels_;
  platform_.panels = &panels_;
  platform_.animator = &panels_.animator();
  platform_.launch = &launch_;
  platform_.forms = &forms_;
  platform_.http = &http_;
  platform_.feedback = &feedback_;
  platform_.urlHandoff = &handoff_;
  platform_.helpers = &helpers_;

  // Logout, restart and power-off reach the program from logind and the session manager.
  const char* startup = std::getenv("DESKTOP_AUTOSTART_ID");
  sessionNotices_ = std::make_unique<SessionNotices>(
      QDBusConnection::systemBus(), QDBusConnection::sessionBus(), "vemble", startup ? startup : "",
      SessionNotices::Handlers{[this](const std::string& notice) { distributed_.deliver(notice); },
                               [this] { desktop_.workspace.announce(WsEvent::WillPowerOff); }});
}

HostPlatform::~HostPlatform() {
  sessionNotices_.reset();
  services_.clear();
}

}  // namespace vemble::plat::host
