#include "platform/x11/X11Browsers.h"

#include <algorithm>

#include "platform/Apps.h"
#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/x11/X11Desktop.h"

namespace vemble::plat::x11 {

namespace {

constexpr std::string_view kHttps = "x-scheme-handler/https";

bool has(const X11Core::DesktopEntry& e, std::string_view mime) {
  return std::find(e.mimeTypes.begin(), e.mimeTypes.end(), mime) != e.mimeTypes.end();
}

std::string trimmedLine(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

std::string X11Browsers::idOf(const std::string& entryID) {
  return entryID == kOwnEntry ? plat::apps().self().bundleID() : entryID;
}

std::vector<std::string> X11Browsers::htmlOpeners() {
  std::vector<std::string> out;
  for (const auto& e : d_.entries())
    if (has(e, "text/html")) out.push_back(idOf(e.id));
  return out;
}

std::vector<Browsers::Opener> X11Browsers::httpsOpeners() {
  std::vector<Opener> out;
  for (const auto& e : d_.entries())
    if (has(e, kHttps)) out.push_back({idOf(e.id), e.path});
  return out;
}

std::optional<std::string> X11Browsers::defaultOpener() {
  ProcSpec spec{.exe = "xdg-mime", .args = {"query", "default", std::string(kHttps)}};
  spec.in = ProcSpec::In::Null;
  spec.out = ProcSpec::Out::Pipe;
  spec.timeLimit = 5;
  ProcResult r = plat::processes().run(spec);
  std::string file = trimmedLine(r.out);
  if (!r.launched || r.status != 0 || !file.ends_with(".desktop")) return std::nullopt;
  return idOf(file.substr(0, file.size() - 8));
}

void X11Browsers::setDefault(std::string path,
                             std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> entry;
  if (path == plat::apps().self().bundlePath()) entry = kOwnEntry;
  for (const auto& e : d_.entries())
    if (e.path == path) entry = e.id;
  if (!entry) {
    main_.post([done = std::move(done), path] { done("no desktop entry at " + path); },
               "default browser refused");
    return;
  }
  ProcSpec spec{
      .exe = "xdg-mime",
      .args = {"default", *entry + ".desktop", "x-scheme-handler/http", std::string(kHttps)}};
  spec.in = ProcSpec::In::Null;
  spec.err = ProcSpec::Out::Pipe;
  spec.timeLimit = 10;
  plat::dispatch().global(Qos::UserInitiated).async([this, spec, done = std::move(done)] {
    ProcResult r = plat::processes().run(spec);
    std::optional<std::string> error;
    if (!r.launched)
      error = "xdg-mime did not start: " + r.launchError;
    else if (r.timedOut)
      error = "xdg-mime did not answer";
    else if (r.status != 0)
      error = r.err.empty() ? "xdg-mime failed with status " + std::to_string(r.status)
                            : trimmedLine(r.err);
    main_.post([done, error] { done(error); }, "default browser changed");
  });
}

void X11Browsers::open(std::string url, std::string path) {
  plat::apps().open(path, OpenConfig{.args = {std::move(url)}},
                    [](std::optional<Pid>, std::optional<std::string>) {});
}

void X11Browsers::openNewInstance(std::string path, std::vector<std::string> args,
                                  std::function<void(std::optional<std::string>)> done) {
  OpenConfig config{.args = std::move(args)};
  config.newInstance = true;
  plat::apps().open(path, config,
                    [done = std::move(done)](std::optional<Pid>, std::optional<std::string> error) {
                      done(error);
                    });
}

}  // namespace vemble::plat::x11
