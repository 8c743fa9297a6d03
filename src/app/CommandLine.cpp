/*
 * Sorts the arguments into one action and a list of URLs, and prints the answer for that action.
 * parse goes from left to right and returns at the first help, version or error, so what follows
 * has no effect.
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>

#ifndef VEMBLE_VERSION
// Used when the build defines no version.
#define VEMBLE_VERSION "unknown"
#endif

namespace vemble {

namespace {

// A URL of a scheme the program is handed: vemble: commands, and links while it routes them.
bool isHandedURL(std::string_view arg) {
  // Only the part before the first colon counts, in any case: "VEMBLE:new" passes, "notes.txt" has
  // no colon and fails.
  size_t colon = arg.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (char c : arg.substr(0, colon))
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return scheme == "vemble" || scheme == "http" || scheme == "https";
}

// Starts from a fresh result, so URLs collected before the error are dropped.
CommandLine failure(std::string message) {
  CommandLine c;
  c.action = CommandLine::Action::Fail;
  c.error = std::move(message);
  return c;
}

}  // namespace

CommandLine CommandLine::parse(std::span<const std::string> args) {
  CommandLine c;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--help") {
      c.action = Action::Help;
      return c;
    } else if (!optionsEnded && arg == "--version") {
      c.action = Action::Version;
      return c;
    } else if (!optionsEnded && arg.starts_with("--")) {
      // Must come before the single-dash test, which would take "--typo" for a key and swallow the
      // next argument.
      return failure("unrecognized option '" + arg + "'");
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short for this branch and ends as an unexpected argument.
      ++i;  // "-key value": its value, whatever it looks like ("-pieReach -1")
    } else if (isHandedURL(arg)) {
      c.urls.push_back(arg);
    } else {
      return failure("unexpected argument '" + arg + "'");
    }
  }
  return c;
}

std::string CommandLine::helpText() {
  return "Usage: vemble [-KEY VALUE]... [URL]...\n"
         "Named workspaces for the desktop.\n"
         "\n"
         "  -KEY VALUE   use VALUE for the setting KEY in this run only\n"
         "  URL          a vemble: command or a link, handed to Vemble\n"
         "  --help       show this help and exit\n"
         "  --version    show the version and exit\n";
}

std::string CommandLine::versionText() {
  return std::string("vemble ") + VEMBLE_VERSION + "\n";
}

int CommandLine::answer() const {
  switch (action) {
    case Action::Run:
      return 0;
    case Action::Help:
      std::fputs(helpText().c_str(), stdout);
      return 0;
    case Action::Version:
      std::fputs(versionText().c_str(), stdout);
      return 0;
    case Action::Fail:
      std::fprintf(stderr, "vemble: %s\nTry 'vemble --help' for more information.\n",
                   error.c_str());
      return 2;
  }
  // Reached only if action holds none of the listed values.
  return 2;
}

}  // namespace vemble
