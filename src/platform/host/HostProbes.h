#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Processes.h"

namespace vemble::plat::host {

// The sound server's playing (sink-input) or recording (source-output) streams from the JSON that
// `pactl --format=json list sink-inputs|source-outputs` prints: one client per stream that is
// not corked, its pid from "application.process.id". Nullopt when the text is not such a list.
// Pure.
std::optional<std::vector<AudioClient>> parsePactlStreams(std::string_view json, bool input);
// Playing and recording streams merged into one client per pid, in order of first appearance.
// Pure.
std::vector<AudioClient> mergeAudioClients(const std::vector<AudioClient>& playing,
                                           const std::vector<AudioClient>& recording);
// logind's inhibitors as requests to stay awake: only those that block, "sleep" as
// "PreventSystemSleep" and "idle" as "PreventUserIdleSystemSleep"; logind keeps no start time.
// Pure.
struct Inhibitor {
  std::string what, who, why, mode;
  Pid pid = 0;
};
std::vector<PowerAssertion> assertionsFromInhibitors(const std::vector<Inhibitor>& inhibitors);
// Whether a /proc/<pid>/fd link names a video capture device. Pure.
bool isVideoDevice(std::string_view linkTarget);

// Linux answers: sound from the sound server's client list (PulseAudio, or PipeWire through its
// PulseAudio service) through its standard command; cameras from the open /dev/video* devices in
// /proc/<pid>/fd (a device held open counts as running); sleep requests from logind's
// inhibitors; no event-tap list (X11 has none). [main]
class HostActivityProbes final : public ActivityProbes {
 public:
  // procs: runs the sound server's command; procRoot: where /proc is (tests point elsewhere).
  explicit HostActivityProbes(Processes& procs, std::string procRoot = "/proc")
      : procs_(procs), procRoot_(std::move(procRoot)) {}

  Expected<std::vector<AudioClient>, std::string> audioClients() override;
  Expected<bool, std::string> cameraRunning() override;
  Expected<std::vector<PowerAssertion>, std::string> assertions() override;
  Expected<std::vector<TapInfo>, std::string> eventTaps() override;

 private:
  Processes& procs_;
  std::string procRoot_;
};

}  // namespace vemble::plat::host
