// Listing and running macOS Shortcuts through the system's tool.
#include "workspaces/ShortcutsList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/sim/SimProcesses.h"
#include "workspaces/SwitchFixture.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Names = std::vector<std::string>;

// U+FFFD, the Unicode replacement character, as its three UTF-8 bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ShortcutNamesTest, AreTheToolsLinesSortedIgnoringCase) {
  struct Case {
    const char* what;
    std::string output;
    Names names;
  };
  // The order is stable and by letter, not by byte: "beta", "Beta", "beta" stay as printed, and
  // the symbol comes before "C" although its first byte is larger. Replacement goes by how far a
  // sequence is valid: E2 82 is a good beginning cut short and gives one mark, while C0 and AF
  // can't begin a character and give one each.
  const Case cases[] = {
      {"empty lines dropped, sorted ignoring case",
       "Zeta\n\nalpha\nBeta\n",
       {"alpha", "Beta", "Zeta"}},
      {"names are not trimmed", " Morning \nNight", {" Morning ", "Night"}},
      {"a carriage return stays", "b\r\na\n", {"a", "b\r"}},
      {"names equal but for case keep the tool's order",
       "beta\nBeta\nALPHA\nbeta\n",
       {"ALPHA", "beta", "Beta", "beta"}},
      {"nothing printed", "", {}},
      {"only line feeds", "\n\n\n", {}},
      {"no final line feed", "one", {"one"}},
      {"valid UTF-8 kept; symbols sort before letters",
       "Caf\xC3\xA9\n\xF0\x9F\x98\x80 Smile",
       {"\xF0\x9F\x98\x80 Smile", "Caf\xC3\xA9"}},
      {"an invalid byte replaced", "Caf\xE9", {"Caf" + kReplacement}},
      {"a cut-off sequence is one replacement", "x\xE2\x82", {"x" + kReplacement}},
      {"an overlong form, byte by byte", "\xC0\xAF", {kReplacement + kReplacement}},
      {"a surrogate, byte by byte", "\xED\xA0\x80", {kReplacement + kReplacement + kReplacement}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortcutsList::names(c.output), c.names) << c.what;
}

class ShortcutsListTest : public test::SwitchFixture {
 protected:
  // Lists through the tool and answers what the completion got, and where it ran.
  struct Listed {
    // Stays empty until the completion runs, which keeps "not answered yet" apart from an answer
    // with no names.
    std::optional<Names> names;
    bool onMain = false;
  };
  // The completion writes into the local out, so the clock has to run before this returns. The
  // check ahead of advance() shows that load() answers later even when the tool fails at once.
  Listed list() {
    Listed out;
    ShortcutsList::load([&](Names names) {
      out.names = std::move(names);
      out.onMain = plat::mainLoop().isMainThread();
    });
    EXPECT_FALSE(out.names) << "the completion ran before load returned";
    advance(1);
    return out;
  }
  // Puts the simulated tool at the path the code runs, in place of the one set before; cases in a
  // loop rely on that.
  void tool(plat::sim::SimProcesses::Tool t) {
    world().processes().setTool(std::string(ShortcutsList::kTool), std::move(t));
  }
};

TEST_F(ShortcutsListTest, TheListComesFromTheToolOnAGlobalQueue) {
  tool({.out = "Zeta\n\nalpha\nBeta\n"});
  Listed got = list();
  EXPECT_EQ(got.names, (Names{"alpha", "Beta", "Zeta"}));
  EXPECT_TRUE(got.onMain);
  auto runs = world().processes().runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_THAT(runs[0].argv, ElementsAre("/usr/bin/shortcuts", "list"));
  // Only the beginning of the queue's name is compared. Listing runs at user-initiated priority,
  // running a shortcut at utility.
  EXPECT_THAT(runs[0].thread, StartsWith("global.user-initiated"));
  // Standard input is inherited, not piped.
  EXPECT_EQ(world().journal().countOf({"proc", "run", "<<"}), 0u);
}

TEST_F(ShortcutsListTest, ATroubledToolStillAnswersOnTheMainQueue) {
  struct Case {
    const char* what;
    std::optional<plat::sim::SimProcesses::Tool> tool;
    Names names;
  };
  // An empty tool stands for none installed. The exit status doesn't discard output: the tool that
  // prints "One" and then ends with 1 still gives that name.
  const Case cases[] = {
      {"missing", std::nullopt, {}},
      {"cannot start", plat::sim::SimProcesses::Tool{.launchError = "permission denied"}, {}},
      {"fails after printing", plat::sim::SimProcesses::Tool{.out = "One\n", .status = 1}, {"One"}},
      {"fails printing nothing", plat::sim::SimProcesses::Tool{.err = "oops", .status = 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.tool)
      tool(*c.tool);
    else
      world().processes().removeTool(std::string(ShortcutsList::kTool));
    Listed got = list();
    EXPECT_EQ(got.names, c.names);
    EXPECT_TRUE(got.onMain);
  }
  // Checked once after the loop, so it covers all four cases: a failed listing gives a shorter or
  // empty list and no line in the log file.
  EXPECT_THAT(fileLines(), IsEmpty());
}

TEST_F(ShortcutsListTest, ARunTakesTheNameOnStandardInputAndNotesOnlyFailures) {
  struct Case {
    const char* what;
    std::optional<plat::sim::SimProcesses::Tool> tool;
    std::vector<std::string> lines;
  };
  // The number in parentheses is the exit status, and the error text follows with its outer white
  // space removed. Error text from a run that ends with 0 is not noted. A tool that never started
  // has no status, so its line says "didn't start" instead.
  const Case cases[] = {
      {"success", plat::sim::SimProcesses::Tool{.err = "ignored"}, {}},
      {"a failure, its error text trimmed",
       plat::sim::SimProcesses::Tool{.err = "  \tShortcut “Focus” not found.\n", .status = 1},
       {"shortcut \"Focus\" failed (1): Shortcut “Focus” not found."}},
      {"a failure without error text",
       plat::sim::SimProcesses::Tool{.status = 3},
       {"shortcut \"Focus\" failed (3): "}},
      {"invalid UTF-8 in the error",
       plat::sim::SimProcesses::Tool{.err = "bad \xFF", .status = 2},
       {"shortcut \"Focus\" failed (2): bad " + kReplacement}},
      {"the tool cannot start",
       plat::sim::SimProcesses::Tool{.launchError = "The file “shortcuts” "
                                                    "doesn’t exist."},
       {"shortcut \"Focus\" didn't start: The file “shortcuts” "
        "doesn’t exist."}},
      // As on Linux, where the tool does not exist.
      {"the tool is missing",
       std::nullopt,
       {"shortcut \"Focus\" didn't start: No such file or directory"}},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case compares the whole list of file lines, so those of the case before have to go
    // first.
    clearRecords();
    // A tool set by an earlier case stays in place until it is removed, so the missing one needs
    // this step.
    if (c.tool)
      tool(*c.tool);
    else
      world().processes().removeTool(std::string(ShortcutsList::kTool));
    ShortcutsList::run("Focus", "Deep Work");
    advance(1);
    // The journal shows standard input after "<<". This is the mark that the listing test expects
    // not to find.
    EXPECT_TRUE(test::inOrder(
        world().journal(),
        {{"proc", "run", "/usr/bin/shortcuts run Focus --input-path - <<Deep Work"}}));
    EXPECT_EQ(fileLines(), c.lines);
    // A failure goes to the log file alone: no line in the world's log, no notification posted and
    // no setting written.
    EXPECT_TRUE(world().log().lines().empty());
    EXPECT_EQ(world().journal().countOf({"notes", "post", ""}), 0u);
    EXPECT_EQ(world().journal().countOf({"defaults", "set", ""}), 0u);
  }
  auto runs = world().processes().runs();
  ASSERT_FALSE(runs.empty());
  // The workspace name is not among the arguments; the "-" after --input-path has the tool read it
  // from standard input.
  EXPECT_THAT(runs.back().argv,
              ElementsAre("/usr/bin/shortcuts", "run", "Focus", "--input-path", "-"));
  EXPECT_EQ(runs.back().stdinData, "Deep Work");
  EXPECT_THAT(runs.back().thread, StartsWith("global.utility"));
}

// A tool that exits without reading its input breaks the pipe the name is written to, and SIGPIPE
// would by default end the whole process. Ignoring it holds for the process, so once is enough,
// but it has to be in place before the first tool starts.
TEST_F(ShortcutsListTest, BrokenPipesAreIgnoredOnceBeforeTheFirstRun) {
  tool({});
  ShortcutsList::run("One", "A");
  ShortcutsList::run("Two", "B");
  advance(1);
  EXPECT_EQ(world().journal().countOf({"signal", "ignore", "SIGPIPE"}), 1u);
  EXPECT_TRUE(test::inOrder(world().journal(),
                            {{"signal", "ignore", "SIGPIPE"}, {"proc", "run", "run One"}}));
  // Both shortcuts did run, so the single signal entry above is not due to a skipped second run.
  EXPECT_EQ(world().journal().countOf({"proc", "run", "/usr/bin/shortcuts run"}), 2u);
}

TEST_F(ShortcutsListTest, WithTheLogFileOffAFailureLeavesNoTrace) {
  world().defaults().seed("fileLog", false);
  tool({.err = "nope", .status = 1});
  ShortcutsList::run("Focus", "A");
  world().processes().removeTool(std::string(ShortcutsList::kTool));
  ShortcutsList::run("Focus", "A");
  advance(1);
  // Two attempts are recorded, which shows that the file is empty because logging is off and not
  // because nothing ran.
  EXPECT_EQ(world().journal().countOf({"proc", "run", ""}), 2u);
  EXPECT_THAT(fileLines(), IsEmpty());
}

}  // namespace
}  // namespace vemble
