// A stand-in for Vemble in the practice tests on a real X desktop: the program's own platform and
// practice driver, commanded line by line on stdin, reporting on stdout. Installed beside the
// practice programs, so the driver finds them where it finds them beside `vemble`.
//
//   launch <code|browser|notes>   restore <code|browser|notes>   quit
//
// Prints "ready <build> <pid> <window>", "closed <build> <window key>" and "log: <line>".
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "onboarding/Practice.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/host/HostPlatform.h"
#include "platform/x11/X11Session.h"

namespace {

using vemble::Practice;

struct PrintedLog final : vemble::plat::Log {
  void write(std::string_view, vemble::plat::Level, std::string_view format,
             std::span<const vemble::plat::LogArg> args) override {
    std::printf("log: %s\n", vemble::plat::renderLog(format, args, false).c_str());
    std::fflush(stdout);
  }
};

Practice* named(const std::string& name) {
  if (name == "code") return &Practice::code();
  if (name == "browser") return &Practice::shared();
  if (name == "notes") return &Practice::notes();
  return nullptr;
}

void report(const std::string& name, Practice& p) {
  auto app = p.app();
  std::printf("ready %s %d", name.c_str(), app ? app->pid : 0);
  for (const auto& [w, id] : p.windowIDs) std::printf(" %u", static_cast<unsigned>(id));
  std::printf("\n");
  std::fflush(stdout);
}

void command(const std::string& line) {
  std::istringstream in(line);
  std::string verb, name;
  in >> verb >> name;
  if (verb == "quit") {
    Practice::quitAll();
    return;
  }
  Practice* p = named(name);
  if (!p) return;
  if (verb == "launch") {
    p->onReady = [name, p] { report(name, *p); };
    p->onClosed = [name](Practice::Window w) {
      std::printf("closed %s %s\n", name.c_str(), std::string(Practice::key(w)).c_str());
      std::fflush(stdout);
    };
    p->launch({});
  } else if (verb == "restore") {
    p->restore(p->own.front());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  static auto* platform = new vemble::plat::host::HostPlatform({});
  static PrintedLog log;
  platform->platform().log = &log;
  vemble::plat::install(&platform->platform());
  auto desktop = vemble::plat::x11::chooseDesktop(*platform);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[512];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    pending.append(buf, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      command(line);
    }
  });
  std::printf("started\n");
  std::fflush(stdout);
  vemble::plat::mainLoop().run();
  return 0;
}
