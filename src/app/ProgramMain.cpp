// The program, loaded by the `vemble` executable (main.cpp) once it knows no other program of this
// login session runs. A start that lost the race for the bus name still hands its URLs (or a
// reopen) to the running one and exits. The entry point creates the
// application delegate, whose launch handler brings the whole program up once the main loop runs,
// then hands over the URLs it was started with.
#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/Connections.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/HostSignals.h"
#include "platform/host/UrlHandoffBus.h"
#include "platform/x11/X11Session.h"

using namespace vemble;

namespace {

// The settings for this run only ("-key value" pairs, the user defaults' argument domain). The
// command line was checked before Qt took its own options out; what is not a pair is a URL.
std::vector<std::string> settingArguments(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    if (args[i].size() > 1 && args[i][0] == '-' && i + 1 < args.size()) {
      out.push_back(args[i]);
      out.push_back(args[++i]);
    }
  }
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int vemble_program_main(int argc, char** argv) {
  const CommandLine command = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));

  // Before any thread exists, so every thread inherits the mask and the signals wait for the
  // main loop instead of ending the program.
  plat::host::HostSignals::blockTerminationSignals();

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // a menu-bar program outlives its windows

  // QApplication has taken its own options out of argv by now.
  std::vector<std::string> settings =
      settingArguments(std::vector<std::string>(argv + 1, argv + argc));

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!plat::host::UrlHandoffBus::claim(bus)) {
    if (auto error = plat::host::UrlHandoffBus::handOff(bus, command.urls)) {
      std::fprintf(stderr, "vemble: the running Vemble did not answer: %s\n", error->c_str());
      return 1;
    }
    return 0;
  }

  // Never destroyed: detached threads (the stall watch) may still read the platform while the
  // process exits.
  connectSubsystems();
  static auto* platform = new plat::host::HostPlatform(std::move(settings));
  plat::install(&platform->platform());
  // The desktop the program manages: the X11 desktop in an X11 session, else the empty one.
  auto desktop = plat::x11::chooseDesktop(*platform);
  plat::signals().ignoreBrokenPipes();

  AppDelegate& delegate = AppDelegate::shared();
  plat::mainLoop().post([&delegate] { delegate.applicationDidFinishLaunching(); },
                        "applicationDidFinishLaunching");
  if (!command.urls.empty())
    plat::mainLoop().post([&delegate, urls = command.urls] { delegate.openURLs(urls); },
                          "open URLs");

  plat::mainLoop().run();

  platform->platform().services->clear();
  return 0;
}
