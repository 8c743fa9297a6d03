// vemble: the program. For now it sets up the platform and waits to be asked to quit; the launch
// sequence comes later.
#include <QApplication>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "freeze/SmartFreeze.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/HostSignals.h"
#include "platform/x11/X11Session.h"

using namespace vemble;

int main(int argc, char** argv) {
  // --help, --version and mistakes are answered before anything starts.
  const CommandLine command = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
  if (command.action != CommandLine::Action::Run) return command.answer();

  // Before any thread exists, so every thread inherits the mask and the signals wait for the
  // main loop instead of ending the program.
  plat::host::HostSignals::blockTerminationSignals();

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // a menu-bar program outlives its windows

  // QApplication has taken its own options out of argv by now.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Never destroyed: detached threads (the stall watch) may still read the platform while the
  // process exits.
  static auto* platform = new plat::host::HostPlatform(std::move(args));
  plat::install(&platform->platform());
  // The desktop the program manages: the X11 desktop in an X11 session, else the empty one.
  auto desktop = plat::x11::chooseDesktop(*platform);
  // Before anything else: whatever a previous run left stopped runs again.
  SmartFreeze::shared().recoverFromPreviousRun();

  plat::signals().ignoreBrokenPipes();
  bool terminating = false;
  plat::signals().terminateOnMain(
      {plat::TermSignal::Term, plat::TermSignal::Int, plat::TermSignal::Hup}, [&terminating] {
        // A further signal while quitting changes nothing.
        if (terminating) return;
        terminating = true;
        // Before anything else is put back: nothing this run stopped stays stopped.
        SmartFreeze::shared().resumeAll("Vemble quitting");
        plat::mainLoop().stop();
      });

  plat::mainLoop().run();

  platform->platform().services->clear();
  return 0;
}
