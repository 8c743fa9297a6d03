// The session freeze at logout and power-off: saved once at the first notice, not written while
// the logout quits the applications one by one, thawed by a cancel or ten minutes later.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/World.h"
#include "workspaces/SessionFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SessionFreezeTest : public test::SessionTest {
 protected:
  SessionFreezeTest() {
    world().defaults().seed("fileLog", true);
    (void)world().files().makeDirectories(world().system().home() + "/Library/Logs");
  }
  void notice(const std::string& name, std::optional<Value> object = std::nullopt) {
    world().distributed().inject(name, std::move(object));
  }
  // Seconds since t0 of each session write, to the millisecond.
  std::vector<double> sessionWrites(double t0) {
    std::vector<double> out;
    for (const auto& e : world().journal().matching({"defaults", "set", "sessionV1="}))
      out.push_back(std::round((e.time - t0) * 1000) / 1000);
    return out;
  }
  std::vector<std::string> freezeLines() {
    std::vector<std::string> out;
    for (const auto& l : world().log().lines())
      if (l.category == "Workspaces" &&
          (l.text.starts_with("session frozen") || l.text.starts_with("session thawed")))
        out.push_back(l.text);
    return out;
  }
  std::vector<std::string> fileLines() {
    auto text = world().files().read(world().system().home() + "/Library/Logs/Vemble.log");
    std::vector<std::string> out;
    std::string all = text ? *text : std::string();
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find('\n', at);
      std::string line = all.substr(at, end - at);
      if (line.size() > 24 && line.find("session ") != std::string::npos)
        out.push_back(line.substr(24));
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return out;
  }
  // A running program with a mail window in Work; the journal and the log start empty.
  void startWithMail() {
    mail_ = app("com.example.mail", {win("Inbox"), win("Draft")});
    startProgram();
    work_ = wm().createWorkspace("Work").id;
    wm().assignWindow(mail_.windows[0], work_);
    advance(1);
    world().journal().clear();
    world().log().clear();
  }

  Launched mail_;
  Uuid work_;
};

TEST_F(SessionFreezeTest, ALogoutSavesOnceThenNothingIsWrittenWhileAppsQuitOneByOne) {
  startWithMail();
  const double t0 = now();
  notice("com.apple.logoutInitiated");
  advance(0);
  EXPECT_THAT(sessionWrites(t0), ElementsAre(0));
  EXPECT_TRUE(wm().sessionFrozen());
  const Session atTheNotice = storedSession();

  // The logout quits the applications; the user's last edits race it.
  advance(2);
  notice("com.apple.logoutContinued");
  wm().createWorkspace("Late");
  wm().assignWindow(mail_.windows[1], work_);
  world().desktop().retitle(mail_.windows[0], "Inbox (3)");
  quitApp(mail_.pid);
  advance(30);
  wm().saveSession();  // the program's own quit sequence
  EXPECT_THAT(sessionWrites(t0), ElementsAre(0));
  EXPECT_EQ(storedSession(), atTheNotice);
  // The quit records are written all the same.
  EXPECT_TRUE(storedQuitRecords().contains("com.example.mail"));
  EXPECT_THAT(freezeLines(), ElementsAre("session frozen (com.apple.logoutInitiated): app quits "
                                         "from here on aren't saved"));
  EXPECT_THAT(fileLines(), ElementsAre("session frozen (com.apple.logoutInitiated)"));
}

TEST_F(SessionFreezeTest, EveryNoticeGivesTheLogoutAnotherTenMinutesThenItThawsAndSaves) {
  startWithMail();
  const double t0 = now();
  notice("com.apple.restartInitiated");
  advance(300);
  notice("com.apple.logoutContinued");  // re-arms the thaw: 600 s from here
  advance(599);
  EXPECT_TRUE(wm().sessionFrozen());
  advance(1.1);
  EXPECT_FALSE(wm().sessionFrozen());
  EXPECT_THAT(freezeLines(),
              ElementsAre("session frozen (com.apple.restartInitiated): app quits from here on "
                          "aren't saved",
                          "session thawed (still running 10 min later)"));
  // Thawed, the model is saved half a second later.
  advance(0.5);
  EXPECT_THAT(sessionWrites(t0), ElementsAre(0, 900.5));
}

TEST_F(SessionFreezeTest, ACancelledLogoutThawsAndSavesAndACancelWhileThawedDoesNothing) {
  startWithMail();
  const double t0 = now();
  notice("com.apple.logoutCancelled");
  advance(5);
  EXPECT_THAT(freezeLines(), IsEmpty());
  EXPECT_THAT(sessionWrites(t0), IsEmpty());

  notice("com.apple.shutdownInitiated");
  advance(10);
  wm().createWorkspace("Meanwhile");
  advance(10);
  notice("com.apple.logoutCancelled");
  advance(0.1);
  EXPECT_FALSE(wm().sessionFrozen());
  advance(0.5);
  EXPECT_THAT(sessionWrites(t0), ElementsAre(5, 25.5));
  EXPECT_TRUE(storedSession().workspaces.size() == 3);
  EXPECT_THAT(freezeLines(), ElementsAre(testing::StartsWith("session frozen"),
                                         "session thawed (logout cancelled)"));
  EXPECT_THAT(fileLines(), ElementsAre("session frozen (com.apple.shutdownInitiated)",
                                       "session thawed (logout cancelled)"));
  // The cancel ended the wait for the thaw: nothing more happens ten minutes on.
  advance(700);
  EXPECT_EQ(freezeLines().size(), 2u);
}

TEST_F(SessionFreezeTest, NoticesOfAnotherUserAreIgnoredAndOnesWithoutAUserAreOurs) {
  startWithMail();
  struct Case {
    const char* name;
    std::optional<Value> object;
    bool ours;
  };
  const std::string uid = std::to_string(world().system().uid());
  const Case cases[] = {
      {"another user's id", Value(std::string("502")), false},
      {"our id", Value(uid), true},
      {"no object", std::nullopt, true},
      {"a number", Value(int64_t{502}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notice("com.apple.logoutInitiated", c.object);
    advance(0.1);
    EXPECT_EQ(wm().sessionFrozen(), c.ours);
    // A cancel for another user does not thaw ours either.
    notice("com.apple.logoutCancelled", Value(std::string("502")));
    advance(0.1);
    EXPECT_EQ(wm().sessionFrozen(), c.ours);
    notice("com.apple.logoutCancelled", c.object);
    advance(0.1);
    EXPECT_FALSE(wm().sessionFrozen());
  }
}

TEST_F(SessionFreezeTest, PowerOffFreezesToo) {
  startWithMail();
  world().desktop().powerOff();
  advance(0.1);
  EXPECT_TRUE(wm().sessionFrozen());
  EXPECT_THAT(freezeLines(), ElementsAre("session frozen (power off): app quits from here on "
                                         "aren't saved"));
}

TEST_F(SessionFreezeTest, TheSessionSavedAtTheNoticeIsWhatTheNextLoginRestores) {
  startWithMail();
  notice("com.apple.logoutInitiated");
  advance(0.1);
  // The logout quits mail first, then the program.
  quitApp(mail_.pid);
  advance(1);
  restartMachine();
  Launched mail = app("com.example.mail", {win("Inbox"), win("Draft")});
  startProgram();
  EXPECT_EQ(home(mail.windows[0]), "Work");
}

}  // namespace
}  // namespace vemble
