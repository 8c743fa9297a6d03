// The command line of `vemble`: options, settings for one run, and URLs for the hand-off.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemble {
namespace {

using Action = CommandLine::Action;

// Every row lists arguments and what parse must return for them. The rows show how a word is read:
// `-pieReach` takes the next word as its value whatever it looks like, so in `-pieReach -1
// --version` the `-1` is used up and `--version` is still read as an option. After `--` no word is
// an option or a setting any more.
TEST(CommandLineTest, ReadsOptionsSettingsAndUrls) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Action action;
    // Rows that stop early expect no URLs and no error, and both are still compared, so a Run row
    // also proves that nothing was reported.
    std::vector<std::string> urls = {};
    std::string error = {};
  } cases[] = {
      {"nothing", {}, Action::Run},
      {"help", {"--help"}, Action::Help},
      {"version", {"--version"}, Action::Version},
      {"help wins over what follows", {"--help", "--bogus"}, Action::Help},
      {"an unknown option", {"--bogus"}, Action::Fail, {}, "unrecognized option '--bogus'"},
      {"an option with a value",
       {"--help=all"},
       Action::Fail,
       {},
       "unrecognized option '--help=all'"},
      {"a single-dash word is a setting", {"-swipeFingers", "4"}, Action::Run},
      {"a setting whose value looks like an option",
       {"-pieReach", "-1", "--version"},
       Action::Version},
      {"a setting's value is never a URL", {"-page", "vemble://x"}, Action::Run},
      {"a lone setting at the end", {"-last"}, Action::Run},
      {"a vemble URL", {"vemble://switch?name=Work"}, Action::Run, {"vemble://switch?name=Work"}},
      {"the scheme in any case", {"VEMBLE:new"}, Action::Run, {"VEMBLE:new"}},
      {"links and commands in order",
       {"https://example.org", "-k", "v", "vemble://next", "http://a.b"},
       Action::Run,
       {"https://example.org", "vemble://next", "http://a.b"}},
      {"after --, options are URLs or mistakes",
       {"--", "--help"},
       Action::Fail,
       {},
       "unexpected argument '--help'"},
      {"a URL after --", {"--", "vemble://x"}, Action::Run, {"vemble://x"}},
      {"a stray word", {"Work"}, Action::Fail, {}, "unexpected argument 'Work'"},
      {"another scheme",
       {"file:///etc/passwd"},
       Action::Fail,
       {},
       "unexpected argument 'file:///etc/passwd'"},
      {"a scheme-like prefix", {"vemblex:y"}, Action::Fail, {}, "unexpected argument 'vemblex:y'"},
      {"a lone dash", {"-"}, Action::Fail, {}, "unexpected argument '-'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The arguments come without the program's name: the first element is already read as an
    // option, a setting or a URL.
    CommandLine got = CommandLine::parse(c.args);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.urls, c.urls);
    EXPECT_EQ(got.error, c.error);
  }
}

TEST(CommandLineTest, TheTextsNameTheProgramAndItsVersion) {
  EXPECT_TRUE(CommandLine::helpText().starts_with("Usage: vemble "));
  // The text must mention the setting form and URLs as well as the two options, since parse takes
  // all four.
  for (const char* option : {"--help", "--version", "-KEY VALUE", "URL"})
    EXPECT_NE(CommandLine::helpText().find(option), std::string::npos) << option;
  EXPECT_TRUE(CommandLine::versionText().starts_with("vemble "));
  EXPECT_TRUE(CommandLine::versionText().ends_with("\n"));
  EXPECT_EQ(CommandLine::versionText().find("unknown"), std::string::npos);
  // A command line that was never parsed already answers 0.
  EXPECT_EQ(CommandLine{}.answer(), 0);
}

}  // namespace
}  // namespace vemble
