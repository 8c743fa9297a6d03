/*
 * Answers activity queries from scripted state: a query hands its verb, stored value and optional
 * failure text to one helper, which journals it and picks the result.
 */
#include "platform/sim/SimProbes.h"

namespace vemble::plat::sim {

namespace {

// A failure text wins over the value, which stays stored and is answered again once the text is
// cleared.
template <class T>
Expected<T, std::string> answer(Journal& j, const char* verb,
                                const std::optional<std::string>& missing, const T& value) {
  j.record("probe", verb, missing ? "unavailable: " + *missing : std::string());
  if (missing) return Expected<T, std::string>::failure(*missing);
  return value;
}

}  // namespace

Expected<std::vector<AudioClient>, std::string> SimActivityProbes::audioClients() {
  return answer(j_, "audio", audioMissing_, audio_);
}

Expected<bool, std::string> SimActivityProbes::cameraRunning() {
  return answer(j_, "camera", cameraMissing_, camera_);
}

Expected<std::vector<PowerAssertion>, std::string> SimActivityProbes::assertions() {
  return answer(j_, "assertions", assertionsMissing_, assertions_);
}

Expected<std::vector<TapInfo>, std::string> SimActivityProbes::eventTaps() {
  return answer(j_, "taps", tapsMissing_, taps_);
}

}  // namespace vemble::plat::sim
