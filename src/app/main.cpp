// vemble: the program. One runs per login session: a second start hands its URLs (or a reopen)
// to the running one and exits. The entry point creates the application delegate, whose launch
// handler brings the whole program up once the main loop runs, then hands over the URLs it was
// started with.
#include <QApplication>
#include <QDBusConnection>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/core/StatusLook.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/HostSignals.h"
#include "platform/host/UrlHandoffBus.h"
#include "ui/StatusArt.h"

using namespace vemble;

namespace {

// The command line after the program's name: "-key value" pairs belong to the user defaults'
// argument domain; every other argument that starts with a scheme ("vemble:", "https:") is a URL
// to open, in order.
struct Arguments {
  std::vector<std::string> defaults;
  std::vector<std::string> urls;
};

bool looksLikeURL(const std::string& s) {
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 &&
               (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

Arguments splitArguments(const std::vector<std::string>& args) {
  Arguments out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].size() > 1 && args[i][0] == '-' && i + 1 < args.size()) {
      out.defaults.push_back(args[i]);
      out.defaults.push_back(args[++i]);
    } else if (looksLikeURL(args[i])) {
      out.urls.push_back(args[i]);
    }
  }
  return out;
}

// The pictures the tray and its menu show, drawn from their descriptions.
QImage drawArt(const plat::Image& image, const QColor& ink) {
  auto art = StatusLook::Art::fromTag(image.tag);
  if (!art) return {};
  QImage drawn = ui::StatusArt::render(*art, image.scale, ink);
  if (drawn.isNull() && art->kind == StatusLook::Art::Kind::badge)
    drawn = ui::StatusArt::render(StatusLook::Art::glyph(art->number), image.scale, ink);
  return drawn;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so every thread inherits the mask and the signals wait for the
  // main loop instead of ending the program.
  plat::host::HostSignals::blockTerminationSignals();

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // a menu-bar program outlives its windows

  // QApplication has taken its own options out of argv by now.
  Arguments args = splitArguments(std::vector<std::string>(argv + 1, argv + argc));

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!plat::host::UrlHandoffBus::claim(bus)) {
    if (auto error = plat::host::UrlHandoffBus::handOff(bus, args.urls)) {
      std::fprintf(stderr, "vemble: the running Vemble did not answer: %s\n", error->c_str());
      return 1;
    }
    return 0;
  }

  // Never destroyed: detached threads (the stall watch) may still read the platform while the
  // process exits.
  static auto* platform = new plat::host::HostPlatform(std::move(args.defaults), drawArt);
  plat::install(&platform->platform());
  plat::signals().ignoreBrokenPipes();

  AppDelegate& delegate = AppDelegate::shared();
  plat::mainLoop().post([&delegate] { delegate.applicationDidFinishLaunching(); },
                        "applicationDidFinishLaunching");
  if (!args.urls.empty())
    plat::mainLoop().post([&delegate, urls = args.urls] { delegate.openURLs(urls); }, "open URLs");

  plat::mainLoop().run();

  platform->platform().services->clear();
  return 0;
}
