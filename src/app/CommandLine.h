#pragma once

#include <span>
#include <string>
#include <vector>

namespace vemble {

// What the command line asks of `vemble`, read before anything starts.
//
//   --help, --version   answered on standard output, status 0
//   --anything-else     an error on standard error, status 2 (as is a stray word)
//   -key value          a setting for this run only (the argument domain of the user defaults);
//                       a lone "-key" at the end is ignored, as the argument domain ignores it
//   vemble:…, http(s):… a URL for the URL hand-off (the desktop entry passes links this way)
//   --                  what follows is URLs only
struct CommandLine {
  enum class Action { Run, Help, Version, Fail };

  Action action = Action::Run;
  std::vector<std::string> urls;  // in the order given
  std::string error;              // Fail: the message, without the program name

  static CommandLine parse(std::span<const std::string> args);

  // The text --help prints, and the one --version prints.
  static std::string helpText();
  static std::string versionText();
  // Prints what the action asks for (Help and Version on stdout, Fail on stderr) and answers the
  // exit status; Run prints nothing and answers 0.
  int answer() const;
};

}  // namespace vemble
