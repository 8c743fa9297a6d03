#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/Uuid.h"
#include "workspaces/SessionRecords.h"

namespace vemble::bench {

// A temporary folder for one benchmark, removed afterwards.
struct TempFolder {
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemble-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// The figure's target, printed beside it (milliseconds).
inline void target(benchmark::State& state, double ms) {
  state.counters["target_ms"] = ms;
}

// A session as the program saves it: `windows` windows spread over five workspaces, each with a
// title of a usual length, and the focus order of all of them.
inline Session sessionOf(int windows) {
  Session s;
  for (int w = 0; w < 5; ++w)
    s.workspaces.push_back({Uuid::random(),
                            "Workspace " + std::to_string(w),
                            {"com.example.app" + std::to_string(w)},
                            {},
                            w,
                            std::nullopt,
                            std::nullopt});
  s.activeID = s.workspaces[1].id;
  s.mainID = s.workspaces[0].id;
  for (const Workspace& w : s.workspaces) s.lastActivated[w.id] = 1000.5;
  s.colorCounter = 5;
  s.bootTime = 1'790'000'000;
  s.savedAt = Date{8.1e8};
  s.windows.emplace();
  s.focusOrder.emplace();
  for (int i = 0; i < windows; ++i) {
    WindowID id = 1000 + static_cast<WindowID>(i);
    s.workspaces[static_cast<size_t>(i % 5)].windowIDs.push_back(id);
    s.windows->push_back({id,
                          {"com.example.app" + std::to_string(i % 40),
                           "Document " + std::to_string(i) + " — Project notes and a draft.txt",
                           Rect{10.0 + i % 300, 40.5 + i % 200, 1280, 800}}});
    s.focusOrder->push_back(id);
  }
  s.loginSession = "c2";
  return s;
}

}  // namespace vemble::bench
