// The session across a new X session: the program quits with its workspaces, the X server ends
// with every client, and on a new server the same applications open their windows again, some
// before the program starts and some after. Judged by what the new server answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workspaces/SessionRecords.h"
#include "x11/OnXFixtures.h"

namespace vemble::test {
namespace {

class NewSessionOnX : public ProgramOnX {
 protected:
  // Ends every client and the X server they ran on, as a logout does, and starts a new server:
  // the windows of the next clients are new windows with numbers of the new server.
  void newSession() {
    for (pid_t pid : clients_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    clients_.clear();
    truth_.reset();
    if (c_) xcb_disconnect(c_);
    c_ = nullptr;
    own_.reset();
    own_ = XServer::desktop();
    ASSERT_TRUE(own_) << XServer::why();
    server_ = own_.get();
    truth_ = std::make_unique<XTruth>(server_->display());
    ASSERT_TRUE(truth_->ok());
    c_ = xcb_connect(server_->display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }

  // The saved workspaces by name, each with the titles of its saved windows, sorted.
  std::map<std::string, std::vector<std::string>> savedTitles() {
    std::map<std::string, std::vector<std::string>> out;
    std::optional<Session> saved = savedSession();
    if (!saved) return out;
    std::map<WindowID, std::string> titles;
    for (const SavedWindow& w : saved->windows.value_or(std::vector<SavedWindow>{}))
      titles[w.id] = w.print.title;
    for (const Workspace& w : saved->workspaces) {
      std::vector<std::string>& list = out[w.name];
      for (WindowID wid : w.windowIDs) list.push_back(titles.count(wid) ? titles[wid] : "?");
      std::sort(list.begin(), list.end());
    }
    return out;
  }

  std::unique_ptr<XServer> own_;
};

using Titles = std::map<std::string, std::vector<std::string>>;

TEST_F(NewSessionOnX, TheSameApplicationsInANewXSessionBringTheirWindowsBackToTheirWorkspaces) {
  const Titles expected{{"Main", {"session-main"}},
                        {"Home", {"session-home"}},
                        {"Work", {"session-work-a", "session-work-b"}}};
  newSession();
  ASSERT_FALSE(HasFatalFailure());
  const auto main1 = term("session-main", 60, 60);
  pid_t vemble = launchTourSeen();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Home");
  ASSERT_TRUE(switched({}, {main1})) << describe({main1});
  const auto home1 = term("session-home", 420, 300);
  command("vemble://new?name=Work");
  ASSERT_TRUE(switched({}, {main1, home1})) << describe({main1, home1});
  term("session-work-a", 100, 420);
  term("session-work-b", 760, 200);
  ASSERT_FALSE(HasFailure());
  settle();
  quit(vemble);
  ASSERT_EQ(savedTitles(), expected);

  // A new login: two applications are back before the program starts, two open after it.
  newSession();
  ASSERT_FALSE(HasFatalFailure());
  const auto workA = term("session-work-a", 100, 420);
  const auto home = term("session-home", 420, 300);
  vemble = launch();
  ASSERT_GT(vemble, 0);
  const auto workB = term("session-work-b", 760, 200);
  const auto main = term("session-main", 60, 60);
  ASSERT_FALSE(HasFailure());
  settle();
  // The user is where they left off, with that workspace's windows; the others wait in theirs.
  const std::vector<xcb_window_t> all{workA, workB, home, main};
  EXPECT_TRUE(switched({workA, workB}, {home, main})) << describe(all);
  save(still(), "new-session-landing");  // for people to look at
  command("vemble://switch?name=Home");
  EXPECT_TRUE(switched({home}, {workA, workB, main})) << describe(all);
  command("vemble://switch?name=Main");
  EXPECT_TRUE(switched({main}, {workA, workB, home})) << describe(all);
  quit(vemble);
  EXPECT_EQ(savedTitles(), expected);
}

}  // namespace
}  // namespace vemble::test
