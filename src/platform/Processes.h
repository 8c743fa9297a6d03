#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace vemble::plat {

// An outside command, always an argument vector (never a shell string built from data).
struct ProcSpec {
  std::string exe;
  std::vector<std::string> args;
  enum class In { Inherit, Null, Pipe } in = In::Inherit;
  std::string stdinData;  // written when in == Pipe, then the pipe is closed
  enum class Out { Null, Pipe, Inherit } out = Out::Null, err = Out::Null;
  std::optional<double>
      timeLimit;  // on expiry the child is terminated and the run answers timedOut
};

struct ProcResult {
  bool launched = false;
  std::string launchError;  // when not launched
  bool timedOut = false;
  int status = -1;  // exit status; 128 + signal for a child ended by a signal
  std::string out, err;
};

struct Processes {
  virtual ~Processes() = default;
  // Runs a command and waits for it. Blocks the caller.
  virtual ProcResult run(const ProcSpec& spec) = 0;
  // Starts a command that is not waited for and may outlive the program; an error text or none.
  virtual std::optional<std::string> spawnDetached(const ProcSpec& spec) = 0;
  virtual bool alive(Pid pid) = 0;
  // Runs onMain on the main thread when the process ends; at once when it is already gone.
  virtual Token onExit(Pid pid, Task onMain) = 0;
};

// A process's start time; with the pid it identifies a process across pid reuse.
struct StartTime {
  uint64_t sec = 0, usec = 0;
  friend bool operator==(const StartTime&, const StartTime&) = default;
};
struct ProcInfo {
  Pid pid = 0, ppid = 0;
  std::string name;  // the executable's file name when known, else comm
  StartTime start;
  std::string comm;  // the kernel's short command name (at most 15 bytes); never the arguments
};
struct ProcUsage {
  uint64_t cpuNanos = 0, footprintBytes = 0;
};
// Never raw signal numbers: they differ between systems.
enum class Sig { Stop, Cont };
enum class SendResult { Sent, NotSameProcess, Failed };

struct ProcessTable {
  virtual ~ProcessTable() = default;
  virtual Pid selfPid() const = 0;
  // Every pid, in the table's order; pids below 1 skipped.
  virtual std::vector<Pid> listPids() = 0;
  // Read in full or not at all.
  virtual std::optional<ProcInfo> info(Pid pid) = 0;
  // info() of every listed process that can be read, in listing order, at less cost: `name` may
  // be only the short command name.
  virtual std::vector<ProcInfo> all() = 0;
  virtual std::optional<ProcUsage> usage(Pid pid) = 0;
  virtual std::vector<Pid> childPids(Pid pid, size_t max = 256) = 0;
  virtual std::optional<std::string> cwd(Pid pid) = 0;
  // Sends the signal only when the process still has that start time, in one step.
  virtual SendResult signalIfSame(Pid pid, StartTime start, Sig sig, int* errnoOut) = 0;
};

// One client of the sound server: a process with its playing (output) and recording (input)
// streams, each counted only while it runs.
struct AudioClient {
  Pid pid = 0;
  bool output = false, input = false;
};
// A request of a process that keeps the machine or the display awake.
struct PowerAssertion {
  Pid pid = 0;
  std::optional<std::string> type;  // absent when the system gave something else than text
  std::optional<double> sinceWall;  // when it was taken, seconds since 1970; absent: unknown
  std::optional<std::string> name;  // what the process calls it
};
// One entry of the system's list of event taps.
struct TapInfo {
  Pid tappingPid = 0;
  bool enabled = false;
  bool activeFilter = false;  // may change or swallow events (listen-only taps are not)
};

// What other processes are doing right now that pausing them would disturb. Every answer is a
// plain query of the moment. A source that cannot be asked at all answers a short text naming what
// is missing; a query that fails on the way answers the neutral value (no clients, no camera, no
// assertions, no taps). [main]
struct ActivityProbes {
  virtual ~ActivityProbes() = default;
  // The sound server's clients, in the server's order; a process may appear more than once.
  virtual Expected<std::vector<AudioClient>, std::string> audioClients() = 0;
  // Whether some camera is running somewhere (not which process uses it).
  virtual Expected<bool, std::string> cameraRunning() = 0;
  virtual Expected<std::vector<PowerAssertion>, std::string> assertions() = 0;
  virtual Expected<std::vector<TapInfo>, std::string> eventTaps() = 0;
};

struct SystemInfo {
  // PermissionReset: the system's tool that withdraws the program's permissions (none on Linux).
  enum class Cap { ScreenCapture, AudioProcesses, Glass, PermissionReset };
  virtual ~SystemInfo() = default;
  virtual bool has(Cap cap) const = 0;
  virtual std::string osVersionText() const = 0;  // "major.minor.patch"
  // Seconds since 1970 of the system's boot; 0 when unknown.
  virtual int64_t bootTime() = 0;
  virtual uint32_t uid() = 0;
  virtual std::string home() = 0;
  // The identifier of the login session; none when unknown.
  virtual std::optional<std::string> loginSessionID() = 0;
};

// The program's own termination signals.
enum class TermSignal { Term, Int, Hup };
struct Signals {
  virtual ~Signals() = default;
  // Ignores the signals' default action and runs fn on the main thread for each arrival.
  virtual void terminateOnMain(std::initializer_list<TermSignal> signals, Task fn) = 0;
  // A write to a child that already exited must not end the program.
  virtual void ignoreBrokenPipes() = 0;
};

enum class WatchEvent : uint32_t { Write = 1, Rename = 2, Delete = 4 };

// Files: the real file system on the host, one in memory in the simulated world. Errors are texts
// that start with the path.
struct Files {
  virtual ~Files() = default;
  virtual bool exists(std::string_view path) = 0;
  virtual bool isDirectory(std::string_view path) = 0;
  virtual std::optional<uint64_t> size(std::string_view path) = 0;
  virtual std::optional<double> modifiedWall(std::string_view path) = 0;
  virtual Expected<std::string, std::string> read(std::string_view path) = 0;
  // Creates or replaces the whole file atomically: a reader, a crash or a failure sees the old file
  // or the new one, never half of one. A new file gets `mode` less the umask; a replaced file keeps
  // its mode. Folders are not created.
  virtual Expected<bool, std::string> write(std::string_view path, std::string_view data,
                                            unsigned mode = 0644) = 0;
  // Adds at the end; only with `create` makes the file (with `mode` less the umask) and its
  // missing folders.
  virtual Expected<bool, std::string> append(std::string_view path, std::string_view data,
                                             bool create, unsigned mode = 0644) = 0;
  virtual Expected<bool, std::string> remove(std::string_view path) = 0;
  virtual Expected<bool, std::string> makeDirectories(std::string_view path) = 0;
  virtual std::optional<std::string> realPath(std::string_view path) = 0;
  virtual bool writable(std::string_view path) = 0;
  virtual std::vector<std::string> list(std::string_view dir) = 0;
  // Events on the folder's entries, delivered on the main thread.
  virtual Token watchDir(std::string_view dir, uint32_t events, Task onMain) = 0;
};

}  // namespace vemble::plat
