// The Linux activity probes: the sound server's client list as pactl prints it, logind's
// inhibitors, and open video devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/HostTestSupport.h"
#include "platform/host/HostProbes.h"

namespace vemble::plat::host {
namespace {

// Stands in for the pactl command: answers per subcommand, or cannot start at all.
struct FakePactl final : Processes {
  std::optional<std::string> sinks, sources;  // none: pactl is not installed
  int status = 0;
  // Holds the last command only, as each run overwrites it.
  std::vector<std::string> argv;
  ProcResult run(const ProcSpec& spec) override {
    argv = spec.args;
    argv.insert(argv.begin(), spec.exe);
    ProcResult r;
    // The last argument picks the answer: sink-inputs gets sinks, anything else gets sources.
    const std::optional<std::string>& out = spec.args.back() == "sink-inputs" ? sinks : sources;
    if (!out) {
      r.launchError = "No such file or directory";
      return r;
    }
    r.launched = true;
    r.status = status;
    r.out = *out;
    return r;
  }
  std::optional<std::string> spawnDetached(const ProcSpec&) override { return "no"; }
  bool alive(Pid) override { return false; }
  Token onExit(Pid, Task) override { return Token(); }
};

// Writes each client as its pid, then o for output and i for input, so one string checks order and
// flags together: pid 300 with both gives "300oi ".
std::string clients(const std::vector<AudioClient>& list) {
  std::string out;
  for (const AudioClient& c : list)
    out += std::to_string(c.pid) + (c.output ? "o" : "") + (c.input ? "i" : "") + " ";
  return out;
}

TEST(ActivityProbesTest, SoundStreamsFromPactl) {
  const std::string sinks = R"([
    {"index": 1, "corked": false, "properties": {"application.process.id": "100"}},
    {"index": 2, "corked": true, "properties": {"application.process.id": "200"}},
    {"index": 3, "properties": {"application.process.id": "300"}},
    {"index": 4, "corked": false, "properties": {"application.name": "no pid"}},
    {"index": 5, "corked": false, "properties": {"application.process.id": "-4"}},
    {"index": 6, "corked": false, "properties": {"application.process.id": 7}},
    "not a stream"
  ])";
  auto playing = parsePactlStreams(sinks, false);
  ASSERT_TRUE(playing);
  // Only streams 1 and 3 count. Stream 2 is corked, while 3 has no corked field and is taken as
  // playing. A missing, negative or non-string pid, or an entry that is no object, drops that
  // entry without failing the list.
  EXPECT_EQ(clients(*playing), "100o 300o ");
  auto recording = parsePactlStreams(
      R"([{"corked": false, "properties": {"application.process.id": "300"}},
          {"corked": false, "properties": {"application.process.id": "400"}}])",
      true);
  ASSERT_TRUE(recording);
  EXPECT_EQ(clients(*recording), "300i 400i ");
  // Merging goes by pid: 300 is in both lists and becomes one client with both flags.
  EXPECT_EQ(clients(mergeAudioClients(*playing, *recording)), "100o 300oi 400i ");
  // An empty array is a valid answer with no clients, whereas plain text or an object is no answer
  // at all.
  EXPECT_EQ(parsePactlStreams("[]", false)->size(), 0u);
  EXPECT_EQ(parsePactlStreams("Sink Input #1", false), std::nullopt);
  EXPECT_EQ(parsePactlStreams("{}", false), std::nullopt);
}

TEST(ActivityProbesTest, TheSoundServerAskedThroughPactl) {
  FakePactl pactl;
  HostActivityProbes probes(pactl);
  auto missing = probes.audioClients();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no sound server client: pactl No such file or directory");

  pactl.sinks = R"([{"corked": false, "properties": {"application.process.id": "5"}}])";
  pactl.sources = R"([{"corked": false, "properties": {"application.process.id": "5"}}])";
  auto both = probes.audioClients();
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(clients(*both), "5oi ");
  // Only the second command is still visible here, so the recording streams are asked for after
  // the playing ones.
  EXPECT_THAT(pactl.argv,
              ::testing::ElementsAre("pactl", "--format=json", "list", "source-outputs"));

  // Both lists still hold good JSON, so the exit status alone must make the probe fail.
  pactl.status = 1;  // no server to talk to
  EXPECT_EQ(probes.audioClients().error(), "no sound server answered pactl");
  pactl.status = 0;
  // The playing list is still readable, yet one unreadable list fails the whole answer instead of
  // giving half of it.
  pactl.sources = "Source Output #3";  // a pactl without JSON output
  EXPECT_EQ(probes.audioClients().error(), "pactl gave no client list");
}

TEST(ActivityProbesTest, OnlyBlockingSleepAndIdleInhibitorsKeepTheMachineAwake) {
  auto list = assertionsFromInhibitors({
      {"sleep:idle", "Player", "Playing video", "block", 10},
      {"sleep", "NetworkManager", "disconnect first", "delay", 11},
      {"handle-lid-switch:shutdown", "Session", "lid", "block", 12},
      {"idle", "Editor", "saving", "block", 13},
  });
  // Four inhibitors give three assertions: sleep:idle yields one for each word, idle yields one,
  // and the delay and lid switch entries yield none.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].pid, 10);
  EXPECT_EQ(list[0].type, "PreventSystemSleep");
  EXPECT_EQ(list[1].type, "PreventUserIdleSystemSleep");
  EXPECT_EQ(list[1].name, "Player: Playing video");
  EXPECT_EQ(list[2].pid, 13);
  for (const auto& a : list) EXPECT_EQ(a.sinceWall, std::nullopt);
}

TEST(ActivityProbesTest, AnOpenVideoDeviceIsACameraInUse) {
  for (const char* yes : {"/dev/video0", "/dev/video12"}) EXPECT_TRUE(isVideoDevice(yes)) << yes;
  for (const char* no :
       {"/dev/video", "/dev/videox", "/dev/null", "socket:[123]", "/dev/video0 (deleted)"})
    EXPECT_FALSE(isVideoDevice(no)) << no;

  test::TempDir root;
  // Builds a small process tree in the layout of /proc. Targets such as socket:[99] do not exist
  // as files, so the probe must read the link text and not follow it.
  auto link = [&](const std::string& pid, const std::string& fd, const std::string& to) {
    std::filesystem::create_directories(root / (pid + "/fd"));
    std::filesystem::create_symlink(to, root / (pid + "/fd/" + fd));
  };
  link("12", "0", "/dev/null");
  link("12", "1", "socket:[99]");
  // An entry that is not a pid and has no fd directory must not upset the scan.
  std::filesystem::create_directories(root / "self");
  FakePactl none;
  HostActivityProbes probes(none, root.path());
  auto answer = probes.cameraRunning();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  // The same probe object sees the new link, so the tree is scanned again on each call.
  link("34", "7", "/dev/video2");
  EXPECT_TRUE(*probes.cameraRunning());
  // A root that cannot be read is an error, kept apart from the answer that no camera is in use.
  EXPECT_FALSE(HostActivityProbes(none, root / "missing").cameraRunning().ok());
  EXPECT_FALSE(probes.eventTaps().ok());
}

}  // namespace
}  // namespace vemble::plat::host
