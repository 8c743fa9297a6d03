/*
 * Answers which processes use sound, whether a camera is open and who is holding off sleep, from
 * three sources: the pactl command, the fd links under the proc root, and logind over the system
 * bus. The pure functions turn each source's raw output into plain values, and the
 * HostActivityProbes methods fetch that output and turn trouble into a failure text. Sound takes
 * two pactl runs, one per direction, whose lists are then merged by pid. Sleep requests are copied
 * out of the bus reply before being translated. The event-tap query fails by design, since there
 * is no list to read.
 */
#include "platform/host/HostProbes.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <map>

#include <nlohmann/json.hpp>

#ifdef VEMBLE_HAVE_SDBUS
#include <systemd/sd-bus.h>
#endif

namespace vemble::plat::host {

namespace {

using Fail = Expected<std::vector<AudioClient>, std::string>;

// The whole text must be a number of at least 1: "812" passes, while "12a", "self", "0" and a
// value too large for Pid give nullopt. cameraRunning relies on this to pick the process
// directories out of the proc root.
std::optional<Pid> parsePid(std::string_view text) {
  Pid pid = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || pid < 1) return std::nullopt;
  return pid;
}

}  // namespace

std::optional<std::vector<AudioClient>> parsePactlStreams(std::string_view text, bool input) {
  // The false turns off exceptions, so malformed text comes back as a discarded value and is
  // tested on the next line.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return std::nullopt;
  std::vector<AudioClient> out;
  for (const auto& stream : j) {
    if (!stream.is_object()) continue;
    auto corked = stream.find("corked");
    // A stream without a "corked" flag, or with one that is not a boolean, counts as active.
    if (corked != stream.end() && corked->is_boolean() && corked->get<bool>()) continue;
    auto props = stream.find("properties");
    if (props == stream.end() || !props->is_object()) continue;
    // Streams that carry no process id as a string are skipped, so one odd entry does not cost the
    // rest of the list.
    auto id = props->find("application.process.id");
    if (id == props->end() || !id->is_string()) continue;
    std::optional<Pid> pid = parsePid(id->get<std::string>());
    if (!pid) continue;
    // The flags are in the order output, input: a sink-input stream (input false) gives output
    // true and input false.
    AudioClient c{*pid, !input, input};
    out.push_back(c);
  }
  return out;
}

std::vector<AudioClient> mergeAudioClients(const std::vector<AudioClient>& playing,
                                           const std::vector<AudioClient>& recording) {
  std::vector<AudioClient> out;
  // Flags are or-ed into the entry that already has the pid. Playing pids 40 and 52 with recording
  // pid 52 give 40 as output and 52 as both; two streams of one process within a single list
  // collapse the same way.
  auto add = [&](const AudioClient& c) {
    for (AudioClient& have : out)
      if (have.pid == c.pid) {
        have.output = have.output || c.output;
        have.input = have.input || c.input;
        return;
      }
    out.push_back(c);
  };
  for (const AudioClient& c : playing) add(c);
  for (const AudioClient& c : recording) add(c);
  return out;
}

std::vector<PowerAssertion> assertionsFromInhibitors(const std::vector<Inhibitor>& inhibitors) {
  std::vector<PowerAssertion> out;
  for (const Inhibitor& i : inhibitors) {
    // A delay inhibitor only postpones sleep for a moment; only blocking ones keep it awake.
    if (i.mode != "block") continue;
    // The field is a colon-separated list, and each recognised part gives its own assertion:
    // "shutdown:sleep:idle" yields two, both with the same pid and reason.
    std::string_view what = i.what;
    while (!what.empty()) {
      size_t colon = what.find(':');
      std::string_view one = what.substr(0, colon);
      const char* type = one == "sleep"  ? "PreventSystemSleep"
                         : one == "idle" ? "PreventUserIdleSystemSleep"
                                         : nullptr;
      if (type) out.push_back({i.pid, std::string(type), std::nullopt, i.who + ": " + i.why});
      // The last part has no colon after it. Without this break, npos + 1 would wrap to 0, nothing
      // would be removed and the loop would not end.
      if (colon == std::string_view::npos) break;
      what.remove_prefix(colon + 1);
    }
  }
  return out;
}

bool isVideoDevice(std::string_view target) {
  constexpr std::string_view prefix = "/dev/video";
  if (!target.starts_with(prefix)) return false;
  std::string_view rest = target.substr(prefix.size());
  // At least one digit and nothing else must follow: "/dev/video0" matches, "/dev/video" and
  // "/dev/video0x" do not.
  return !rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos;
}

Expected<std::vector<AudioClient>, std::string> HostActivityProbes::audioClients() {
  // Index 0 holds the playing streams and index 1 the recording ones, matching the input flag of
  // the loop.
  std::vector<AudioClient> lists[2];
  for (int input = 0; input < 2; ++input) {
    ProcSpec spec;
    spec.exe = "pactl";
    spec.args = {"--format=json", "list", input ? "source-outputs" : "sink-inputs"};
    spec.in = ProcSpec::In::Null;
    spec.out = ProcSpec::Out::Pipe;
    // In seconds, and for each of the two runs, so a stuck sound server can hold the caller for
    // about twice this before any kill grace.
    spec.timeLimit = 2.0;
    ProcResult r = procs_.run(spec);
    if (!r.launched) return Fail::failure("no sound server client: pactl " + r.launchError);
    // Tested before the status, because a command ended at its time limit also has a non-zero
    // status and would get the less exact message.
    if (r.timedOut) return Fail::failure("the sound server did not answer");
    if (r.status != 0) return Fail::failure("no sound server answered pactl");
    auto parsed = parsePactlStreams(r.out, input != 0);
    if (!parsed) return Fail::failure("pactl gave no client list");
    lists[input] = std::move(*parsed);
  }
  return mergeAudioClients(lists[0], lists[1]);
}

Expected<bool, std::string> HostActivityProbes::cameraRunning() {
  DIR* proc = ::opendir(procRoot_.c_str());
  // Only an unreadable proc root is a failure. Processes whose fd directory cannot be opened are
  // passed over, so false means that no camera was seen among the readable ones.
  if (!proc) return Expected<bool, std::string>::failure("no " + procRoot_);
  bool found = false;
  while (!found) {
    dirent* e = ::readdir(proc);
    if (!e) break;
    if (!parsePid(e->d_name)) continue;
    std::string fdDir = procRoot_ + "/" + e->d_name + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (!fds) continue;  // another user's process, or gone
    while (dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      char target[64];
      std::string link = fdDir + "/" + f->d_name;
      ssize_t n = ::readlink(link.c_str(), target, sizeof target);
      // readlink cuts a long target without notice and adds no terminator. A completely filled
      // buffer may therefore be a cut path and is not compared.
      if (n > 0 && static_cast<size_t>(n) < sizeof target &&
          isVideoDevice(std::string_view(target, static_cast<size_t>(n)))) {
        // The break leaves the inner loop and the flag ends the outer one, so both directories are
        // still closed below.
        found = true;
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return found;
}

Expected<std::vector<PowerAssertion>, std::string> HostActivityProbes::assertions() {
  using Result = Expected<std::vector<PowerAssertion>, std::string>;
#ifdef VEMBLE_HAVE_SDBUS
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return Result::failure("no system bus");
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error{};  // SD_BUS_ERROR_NULL is a C compound literal
  std::vector<Inhibitor> inhibitors;
  std::string problem;
  int rc = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.login1",
                                          "/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager", "ListInhibitors");
  // The timeout is in microseconds, so logind has 2 seconds to answer. A failure to build the call
  // skips this step and is reported as the same problem.
  if (rc >= 0) rc = sd_bus_call(bus, call, 2'000'000, &error, &reply);
  if (rc < 0) {
    problem = "logind did not answer";
  } else if (sd_bus_message_enter_container(reply, 'a', "(ssssuu)") < 0) {
    problem = "logind gave no inhibitor list";
  } else {
    // These pointers refer to memory owned by the reply. The Inhibitor strings copy them, which
    // has to happen before the reply is unreferenced below.
    const char *what, *who, *why, *mode;
    uint32_t uid, pid;
    while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
      inhibitors.push_back({what, who, why, mode, static_cast<Pid>(pid)});
  }
  // Every path after a successful open comes through here, and these calls accept a reply or call
  // that is still null.
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_flush_close_unref(bus);
  if (!problem.empty()) return Result::failure(problem);
  return assertionsFromInhibitors(inhibitors);
#else
  return Result::failure("built without logind support");
#endif
}

Expected<std::vector<TapInfo>, std::string> HostActivityProbes::eventTaps() {
  return Expected<std::vector<TapInfo>, std::string>::failure(
      "this system keeps no event-tap list");
}

}  // namespace vemble::plat::host
