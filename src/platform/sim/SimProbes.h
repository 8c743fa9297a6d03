#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Processes.h"
#include "platform/sim/Journal.h"

namespace vemble::plat::sim {

// What the simulated machine's other processes are doing: sound clients, cameras, requests that
// keep the machine awake, event taps. Tests script each answer; a source scripted unavailable
// answers its text. Every query is journaled under "probe" with its name.
class SimActivityProbes final : public ActivityProbes {
 public:
  explicit SimActivityProbes(Journal& j) : j_(j) {}

  Expected<std::vector<AudioClient>, std::string> audioClients() override;
  Expected<bool, std::string> cameraRunning() override;
  Expected<std::vector<PowerAssertion>, std::string> assertions() override;
  Expected<std::vector<TapInfo>, std::string> eventTaps() override;

  // ---- Script verbs ----
  void setAudioClients(std::vector<AudioClient> clients) { audio_ = std::move(clients); }
  void setAudioUnavailable(std::optional<std::string> why) { audioMissing_ = std::move(why); }
  void setCameraRunning(bool running) { camera_ = running; }
  void setCameraUnavailable(std::optional<std::string> why) { cameraMissing_ = std::move(why); }
  void setAssertions(std::vector<PowerAssertion> list) { assertions_ = std::move(list); }
  void setAssertionsUnavailable(std::optional<std::string> why) {
    assertionsMissing_ = std::move(why);
  }
  void setEventTaps(std::vector<TapInfo> taps) { taps_ = std::move(taps); }
  void setEventTapsUnavailable(std::optional<std::string> why) { tapsMissing_ = std::move(why); }

 private:
  Journal& j_;
  std::vector<AudioClient> audio_;
  std::optional<std::string> audioMissing_;
  bool camera_ = false;
  std::optional<std::string> cameraMissing_;
  std::vector<PowerAssertion> assertions_;
  std::optional<std::string> assertionsMissing_;
  std::vector<TapInfo> taps_;
  std::optional<std::string> tapsMissing_;
};

}  // namespace vemble::plat::sim
