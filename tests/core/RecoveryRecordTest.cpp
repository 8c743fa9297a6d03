// The stored form of the write-ahead record.
#include "visibility/core/RecoveryRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/ParkedMap.h"

namespace vemble {
namespace {

std::vector<uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(RecoveryRecordTest, WritesTheFieldsAsStoredAndReadsThemBack) {
  RecoveryRecord::State s;
  s.parked.push_back({7, 501, "com.a", "Inbox", {-1439, 874, 1440, 900}, std::nullopt});
  s.parked.push_back({8, 501, "com.a", "Palette", {1, 2, 3, 4}, true});
  s.hiddenApps.push_back({502, "com.b"});
  auto text = RecoveryRecord::encode(s);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"parked":[{"windowID":7,"pid":501,"bundleID":"com.a","title":"Inbox",)"
            R"("frame":[[-1439.0,874.0],[1440.0,900.0]]},{"windowID":8,"pid":501,)"
            R"("bundleID":"com.a","title":"Palette","frame":[[1.0,2.0],[3.0,4.0]],"extra":true}],)"
            R"("hiddenApps":[{"pid":502,"bundleID":"com.b"}]})");
  EXPECT_EQ(RecoveryRecord::decode(bytes(*text)), s);
  EXPECT_EQ(RecoveryRecord::decode(bytes(R"({"parked":[],"hiddenApps":[]})")),
            RecoveryRecord::State{});
}

TEST(RecoveryRecordTest, DecodingIsAllOrNothing) {
  const char* bad[] = {
      "not json",
      R"({"parked":[]})",
      R"({"hiddenApps":[]})",
      R"({"parked":[{"windowID":7,"pid":1,"bundleID":"a","title":"t"}],"hiddenApps":[]})",
      // One document over two lines.
      (R"({"parked":[{"windowID":-7,"pid":1,"bundleID":"a","title":"t","frame":[[0,0],[1,1]]}],)"
       R"("hiddenApps":[]})"),
      R"({"parked":[],"hiddenApps":[{"pid":1}]})",
      R"({"parked":[],"hiddenApps":[{"pid":1,"bundleID":"a"},{"pid":"2","bundleID":"b"}]})",
  };
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(RecoveryRecord::decode(bytes(text), &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

RecoveryRecord::State stateOf(const std::map<WindowID, RecoveryRecord::ParkedWindow>& parked,
                              const std::vector<RecoveryRecord::HiddenApp>& hidden) {
  RecoveryRecord::State s;
  for (const auto& [wid, record] : parked) s.parked.push_back(record);
  s.hiddenApps = hidden;
  return s;
}

// The bytes a full encode gives, or absent when it fails.
std::optional<std::vector<uint8_t>> full(const RecoveryRecord::State& s) {
  auto text = RecoveryRecord::encode(s);
  if (!text) return std::nullopt;
  return bytes(*text);
}

TEST(RecoveryRecordTest, KeptEntriesGiveTheBytesOfAFullEncodeAfterEveryChange) {
  std::mt19937 random(20261217);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> titles = {"Inbox",
                                           "",
                                           "Quote \" and \\ back",
                                           "Tab\tand\nnewline",
                                           "Ünïcödé — 文書",
                                           std::string("stray \xff byte"),
                                           "Document 12 — Project notes and a draft.txt"};
  auto frame = [&] {
    return Rect{static_cast<double>(pick(4000) - 2000) + 0.5 * pick(2),
                static_cast<double>(pick(3000) - 1000), static_cast<double>(1 + pick(1600)),
                static_cast<double>(1 + pick(1200))};
  };
  std::map<WindowID, RecoveryRecord::ParkedWindow> parked;
  std::vector<RecoveryRecord::HiddenApp> hidden;
  RecoveryRecord::Encoder encoder;
  auto anyParked = [&]() -> RecoveryRecord::ParkedWindow& {
    auto it = parked.begin();
    std::advance(it, pick(static_cast<int>(parked.size())));
    return it->second;
  };
  for (int step = 0; step < 1200; ++step) {
    const int op = pick(10);
    if (op <= 2 || parked.empty()) {  // a window parked, sometimes many at once
      for (int n = op == 0 ? 1 + pick(40) : 1; n > 0; --n) {
        const WindowID wid = static_cast<WindowID>(1 + pick(600));
        std::optional<bool> extra;
        if (pick(4) == 0) extra = pick(2) == 0;
        parked[wid] = {wid,
                       500 + pick(20),
                       "com.app" + std::to_string(pick(20)),
                       titles[static_cast<size_t>(pick(static_cast<int>(titles.size())))],
                       frame(),
                       extra};
      }
    } else if (op == 3) {  // moved: a new frame to restore
      anyParked().frame = frame();
    } else if (op == 4) {  // retitled, or its extra flag changed
      RecoveryRecord::ParkedWindow& w = anyParked();
      if (pick(2) == 0)
        w.title = titles[static_cast<size_t>(pick(static_cast<int>(titles.size())))];
      else
        w.extra = pick(3) == 0 ? std::nullopt : std::optional<bool>(pick(2) == 0);
    } else if (op == 5) {  // shown again, sometimes many at once
      for (int n = pick(3) == 0 ? 1 + pick(60) : 1; n > 0 && !parked.empty(); --n)
        parked.erase(anyParked().windowID);
    } else if (op == 6) {  // a new number for the same window
      RecoveryRecord::ParkedWindow w = anyParked();
      parked.erase(w.windowID);
      w.windowID = static_cast<WindowID>(1 + pick(600));
      parked[w.windowID] = w;
    } else if (op == 7) {  // an application hidden or no longer hidden
      if (!hidden.empty() && pick(2) == 0)
        hidden.erase(hidden.begin() + pick(static_cast<int>(hidden.size())));
      else
        hidden.push_back({600 + pick(50), "com.hidden" + std::to_string(pick(50))});
    } else if (op == 8) {  // the hidden applications listed in another order
      std::shuffle(hidden.begin(), hidden.end(), random);
    } else if (pick(4) == 0) {  // a frame that cannot be written, and later one that can
      RecoveryRecord::ParkedWindow& w = anyParked();
      w.frame.x = pick(2) == 0 ? std::numeric_limits<double>::quiet_NaN()
                               : std::numeric_limits<double>::infinity();
    } else {
      for (auto& [wid, w] : parked)
        if (!std::isfinite(w.frame.x)) w.frame = frame();
    }
    // The same presence and the same bytes as a full encode.
    ASSERT_EQ(encoder.encode(test::ParkedMap(parked), hidden), full(stateOf(parked, hidden)))
        << "step " << step;
  }
}

TEST(RecoveryRecordTest, KeptEntriesGiveTheStoredFormOfTheWrittenScenarios) {
  struct Case {
    const char* name;
    std::vector<RecoveryRecord::ParkedWindow> parked;
    std::vector<RecoveryRecord::HiddenApp> hidden;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"hidden only", {}, {{502, "com.b"}}},
      {"parked with and without extra",
       {{7, 501, "com.a", "Inbox", {-1439, 874, 1440, 900}, std::nullopt},
        {8, 501, "com.a", "Palette", {1, 2, 3, 4}, true}},
       {{502, "com.b"}}},
      {"extra false and fractions", {{9, 1, "a", "t", {0.25, -0.0, 1e-3, 1e300}, false}}, {}},
  };
  RecoveryRecord::Encoder encoder;
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      std::map<WindowID, RecoveryRecord::ParkedWindow> parked;
      for (const auto& w : c.parked) parked[w.windowID] = w;
      const auto got = encoder.encode(test::ParkedMap(parked), c.hidden);
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, *full(stateOf(parked, c.hidden))) << c.name;
      EXPECT_EQ(RecoveryRecord::decode(*got), stateOf(parked, c.hidden)) << c.name;
    }
}

// Told which windows changed, the encoder looks at those alone: after every series of parks,
// re-parks, shows, renumberings, repeats and writes that fail, its bytes are a full encode's.
TEST(RecoveryRecordTest, ToldTheChangedWindowsItGivesTheBytesOfAFullEncode) {
  std::mt19937 random(20261218);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto frame = [&] {
    return Rect{static_cast<double>(pick(3000) - 1500), static_cast<double>(pick(2000)),
                static_cast<double>(1 + pick(1600)), static_cast<double>(1 + pick(1200))};
  };
  std::map<WindowID, RecoveryRecord::ParkedWindow> parked;
  std::vector<RecoveryRecord::HiddenApp> hidden = {{900, "com.hidden"}};
  std::vector<WindowID> changed;  // since the last write that returned bytes
  RecoveryRecord::Encoder encoder;
  auto park = [&](WindowID wid) {
    parked[wid] = {wid,
                   500 + pick(9),
                   "com.app" + std::to_string(pick(9)),
                   "Window " + std::to_string(pick(99)),
                   frame(),
                   std::nullopt};
    changed.push_back(wid);
  };
  auto anyParked = [&] {
    auto it = parked.begin();
    std::advance(it, pick(static_cast<int>(parked.size())));
    return it->first;
  };
  for (int step = 0; step < 400; ++step) {
    const int op = pick(8);
    if (op <= 1 || parked.empty()) {  // a switch parks many windows
      for (int n = 1 + pick(op == 0 ? 80 : 3); n > 0; --n)
        park(static_cast<WindowID>(1 + pick(300)));
    } else if (op == 2) {  // and shows many
      for (int n = 1 + pick(60); n > 0 && !parked.empty(); --n) {
        const WindowID wid = anyParked();
        parked.erase(wid);
        changed.push_back(wid);
      }
    } else if (op == 3) {  // parked again where it is: the same record, told again
      changed.push_back(anyParked());
    } else if (op == 4) {  // a new number for the same window
      const WindowID old = anyParked();
      RecoveryRecord::ParkedWindow w = parked[old];
      parked.erase(old);
      w.windowID = static_cast<WindowID>(1 + pick(300));
      parked[w.windowID] = w;
      changed.push_back(old);
      changed.push_back(w.windowID);
    } else if (op == 5) {  // a frame that cannot be written, mended later
      const WindowID wid = anyParked();
      parked[wid].frame.w = std::numeric_limits<double>::infinity();
      changed.push_back(wid);
    } else if (op == 6) {
      for (auto& [wid, w] : parked)
        if (!std::isfinite(w.frame.w)) {
          w.frame = frame();
          changed.push_back(wid);
        }
    } else {  // an application hidden or shown
      if (hidden.size() > 1 && pick(2) == 0)
        hidden.pop_back();
      else
        hidden.push_back({600 + pick(50), "com.hidden" + std::to_string(pick(50))});
    }
    std::shuffle(changed.begin(), changed.end(), random);
    // The same presence and the same bytes as a full encode; as for the ledger, a record not
    // written keeps its changes for the next write.
    const auto expected = full(stateOf(parked, hidden));
    ASSERT_EQ(encoder.encode(test::ParkedMap(parked), changed, hidden), expected)
        << "step " << step;
    if (expected) changed.clear();
  }
}

// Switches back and forth: the windows of a workspace leave the record when it is shown and are
// parked again when it is left, mostly as they were, sometimes retitled, moved or renumbered, and
// at times nothing is parked and the record goes. Every write is a full encode's bytes.
TEST(RecoveryRecordTest, WindowsParkedAgainGiveTheBytesOfAFullEncode) {
  std::mt19937 random(20261219);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  constexpr int kGroups = 3, kPerGroup = 40;
  // Each window's record as it was last parked.
  std::map<WindowID, RecoveryRecord::ParkedWindow> last;
  for (int i = 0; i < kGroups * kPerGroup; ++i) {
    const auto wid = static_cast<WindowID>(100 + i);
    last[wid] = {wid,
                 500 + i % 7,
                 "com.app" + std::to_string(i % 7),
                 "Document " + std::to_string(i),
                 {10.0 * i, 20.0 + i, 800, 600},
                 i % 11 == 0 ? std::optional<bool>(true) : std::nullopt};
  }
  auto groupOf = [&](WindowID wid) { return static_cast<int>(wid - 100) / kPerGroup; };
  std::map<WindowID, RecoveryRecord::ParkedWindow> parked;
  const std::vector<RecoveryRecord::HiddenApp> hidden;
  std::vector<WindowID> changed;
  RecoveryRecord::Encoder encoder;
  for (int step = 0; step < 300; ++step) {
    const int shown = pick(kGroups);
    const int op = pick(10);
    for (auto& [wid, record] : last) {
      const bool isParked = parked.contains(wid);
      if (groupOf(wid) == shown && isParked) {
        parked.erase(wid);
        changed.push_back(wid);
      } else if (groupOf(wid) != shown && !isParked && op != 0) {
        if (op == 1 && pick(4) == 0) record.title += " (edited)";
        if (op == 2 && pick(4) == 0) record.frame.x += 1.5;
        if (op == 3 && pick(4) == 0) record.extra = !record.extra;
        parked[wid] = record;
        changed.push_back(wid);
      }
    }
    if (op == 4 && !parked.empty()) {  // a window renumbered while parked
      auto it = parked.begin();
      std::advance(it, pick(static_cast<int>(parked.size())));
      RecoveryRecord::ParkedWindow w = it->second;
      const WindowID old = w.windowID;
      parked.erase(it);
      changed.push_back(old);
      w.windowID = static_cast<WindowID>(1000 + pick(50));
      parked[w.windowID] = w;
      changed.push_back(w.windowID);
    }
    if (op == 5) {  // everything shown
      for (const auto& [wid, record] : parked) changed.push_back(wid);
      parked.clear();
    }
    if (parked.empty()) {  // nothing parked: the record is removed
      encoder.clear();
      changed.clear();
      continue;
    }
    std::shuffle(changed.begin(), changed.end(), random);
    const auto got = encoder.encode(test::ParkedMap(parked), changed, hidden);
    ASSERT_TRUE(got) << "step " << step;
    ASSERT_EQ(*got, *full(stateOf(parked, hidden))) << "step " << step;
    changed.clear();
  }
}

// A change it was not told of that leaves the count of windows different is caught: every
// window is compared then.
TEST(RecoveryRecordTest, AChangeNotToldThatTheCountGivesAwayIsStillWritten) {
  std::map<WindowID, RecoveryRecord::ParkedWindow> parked = {
      {7, {7, 501, "com.a", "Inbox", {-1439, 874, 1440, 900}, std::nullopt}}};
  const std::vector<RecoveryRecord::HiddenApp> hidden;
  RecoveryRecord::Encoder encoder;
  const WindowID first[] = {7};
  ASSERT_TRUE(encoder.encode(test::ParkedMap(parked), first, hidden));
  parked[8] = {8, 501, "com.a", "Palette", {1, 2, 3, 4}, true};
  parked[7].title = "Inbox (2)";
  EXPECT_EQ(encoder.encode(test::ParkedMap(parked), std::span<const WindowID>(), hidden),
            full(stateOf(parked, hidden)));
  parked.erase(8);
  EXPECT_EQ(encoder.encode(test::ParkedMap(parked), std::span<const WindowID>(), hidden),
            full(stateOf(parked, hidden)));
}

// A window that left the record twice, once after it came back untold, is kept aside with its
// latest entry; the hidden applications' text follows every change of them. Each write is a full
// encode's bytes.
TEST(RecoveryRecordTest, WindowsLeavingAgainAndHiddenAppsChangingGiveTheBytesOfAFullEncode) {
  const RecoveryRecord::ParkedWindow first{7, 501, "com.a", "Inbox", {0, 0, 800, 600}, {}};
  RecoveryRecord::ParkedWindow retitled = first;
  retitled.title = "Inbox (1)";
  const RecoveryRecord::ParkedWindow other{9, 502, "com.b", "Notes", {5, 5, 300, 200}, true};
  struct Step {
    const char* name;
    std::vector<RecoveryRecord::ParkedWindow> parked;
    std::vector<RecoveryRecord::HiddenApp> hidden;
    bool told = true;  // the changed windows are named
  };
  const Step steps[] = {
      {"parked", {first, other}, {{900, "com.h"}}},
      {"shown", {other}, {{900, "com.h"}}},
      {"parked retitled, untold", {retitled, other}, {{900, "com.h"}}, false},
      {"shown again", {other}, {{900, "com.h2"}}},
      {"parked retitled", {retitled, other}, {{900, "com.h2"}}},
      {"shown a third time", {other}, {{900, "com.h2"}}},
      {"parked as at first", {first, other}, {{900, "com.h2"}}},
      {"hidden app gone", {first, other}, {}},
      {"hidden apps back in another order", {first}, {{901, "com.i"}, {900, "com.h"}}},
  };
  RecoveryRecord::Encoder encoder;
  std::map<WindowID, RecoveryRecord::ParkedWindow> parked;
  for (const Step& s : steps) {
    std::vector<WindowID> changed;
    for (const auto& [wid, w] : parked) changed.push_back(wid);
    parked.clear();
    for (const auto& w : s.parked) {
      parked[w.windowID] = w;
      changed.push_back(w.windowID);
    }
    if (!s.told) changed.clear();
    const auto got = encoder.encode(test::ParkedMap(parked), changed, s.hidden);
    ASSERT_TRUE(got) << s.name;
    EXPECT_EQ(*got, *full(stateOf(parked, s.hidden))) << s.name;
  }
}

// Told the changes as a registry makes them, each with the window's entry or none: a window's
// last change holds, and the entries of earlier ones, freed since, are never read (the address
// sanitizer would stop the test). Every write is a full encode's bytes.
TEST(RecoveryRecordTest, ToldTheChangesInOrderItGivesTheBytesOfAFullEncode) {
  std::mt19937 random(20261221);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::map<WindowID, RecoveryRecord::ParkedWindow> parked;
  const std::vector<RecoveryRecord::HiddenApp> hidden = {{900, "com.hidden"}};
  std::vector<RecoveryRecord::Change> changes;  // since the last write that returned bytes
  RecoveryRecord::Encoder encoder;
  auto put = [&](RecoveryRecord::ParkedWindow w) {
    const WindowID wid = w.windowID;
    parked.erase(wid);  // a new entry: the one an earlier change names is gone
    auto& entry = parked[wid] = std::move(w);
    changes.push_back({wid, &entry});
  };
  auto park = [&](WindowID wid) {
    put({wid,
         500 + pick(5),
         "com.app" + std::to_string(pick(5)),
         "Window " + std::to_string(pick(20)),
         {10.0 * pick(50), 5, 640, 480},
         std::nullopt});
  };
  auto show = [&](WindowID wid) {
    if (parked.erase(wid) > 0) changes.push_back({wid, nullptr});
  };
  auto anyParked = [&] {
    auto it = parked.begin();
    std::advance(it, pick(static_cast<int>(parked.size())));
    return it->first;
  };
  for (int step = 0; step < 400; ++step) {
    const int op = pick(6);
    if (op <= 1 || parked.empty()) {  // parked, some shown and parked again before the write
      for (int n = 1 + pick(op == 0 ? 60 : 3); n > 0; --n) {
        const auto wid = static_cast<WindowID>(1 + pick(200));
        park(wid);
        if (pick(4) == 0) show(wid);
        if (pick(4) == 0) park(wid);
      }
    } else if (op == 2) {  // shown by the dozen
      for (int n = 1 + pick(40); n > 0 && !parked.empty(); --n) show(anyParked());
    } else if (op == 3) {  // a new number for the same window
      const WindowID old = anyParked();
      RecoveryRecord::ParkedWindow w = parked[old];
      show(old);
      w.windowID = static_cast<WindowID>(1 + pick(200));
      put(w);
    } else if (op == 4) {  // a frame that cannot be written, mended later
      RecoveryRecord::ParkedWindow w = parked[anyParked()];
      w.frame.h = std::numeric_limits<double>::quiet_NaN();
      put(w);
    } else {
      std::vector<RecoveryRecord::ParkedWindow> broken;
      for (const auto& [wid, w] : parked)
        if (!std::isfinite(w.frame.h)) broken.push_back(w);
      for (RecoveryRecord::ParkedWindow& w : broken) {
        w.frame.h = 480;
        put(w);
      }
    }
    // The same presence and the same bytes as a full encode; as for the ledger, a record not
    // written keeps its changes for the next write.
    const auto expected = full(stateOf(parked, hidden));
    ASSERT_EQ(encoder.encode(test::ParkedMap(parked), changes, hidden), expected)
        << "step " << step;
    if (expected) changes.clear();
  }
}

// Thousands of windows shown and parked again by the hundred, many of them retitled each time:
// entries set aside pile up and are dropped, replaced texts leave room behind them that is given
// back, and every write is still a full encode's bytes, told the changes or not.
TEST(RecoveryRecordTest, ThousandsOfWindowsComingAndGoingGiveTheBytesOfAFullEncode) {
  std::mt19937 random(20261220);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  constexpr int kWindows = 3000;
  std::map<WindowID, RecoveryRecord::ParkedWindow> parked;
  const std::vector<RecoveryRecord::HiddenApp> hidden = {{900, "com.hidden"}};
  std::vector<WindowID> changed;
  RecoveryRecord::Encoder encoder;
  for (int step = 0; step < 40; ++step) {
    const int left = pick(3);  // the workspace left: its windows are parked, the others shown
    const bool retitle = step % 4 != 3;
    for (int i = 0; i < kWindows; ++i) {
      const auto wid = static_cast<WindowID>(1 + i);
      if (i % 3 != left || pick(50) == 0) {
        if (parked.erase(wid) > 0) changed.push_back(wid);
      } else if (!parked.contains(wid) || (retitle && pick(2) == 0)) {
        parked[wid] = {wid,
                       500 + i % 30,
                       "com.app" + std::to_string(i % 30),
                       "Document " + std::to_string(i) + " draft " + std::to_string(pick(4)),
                       {1.5 * i, 20.0, 800, 600},
                       std::nullopt};
        changed.push_back(wid);
      }
    }
    std::shuffle(changed.begin(), changed.end(), random);
    const auto got = step % 5 == 4 ? encoder.encode(test::ParkedMap(parked), hidden)
                                   : encoder.encode(test::ParkedMap(parked), changed, hidden);
    ASSERT_TRUE(got) << "step " << step;
    ASSERT_EQ(*got, *full(stateOf(parked, hidden))) << "step " << step;
    changed.clear();
  }
}

// 0.0 and -0.0 are equal numbers written differently: a frame that turns from one to the other
// is written again.
TEST(RecoveryRecordTest, AFrameTurningToNegativeZeroIsWrittenAgain) {
  for (const bool told : {true, false}) {
    std::map<WindowID, RecoveryRecord::ParkedWindow> parked = {
        {7, {7, 501, "com.a", "Inbox", {0.0, 0.0, 800, 600}, std::nullopt}}};
    const std::vector<RecoveryRecord::HiddenApp> hidden;
    RecoveryRecord::Encoder encoder;
    const WindowID seven[] = {7};
    ASSERT_TRUE(encoder.encode(test::ParkedMap(parked), seven, hidden));
    parked[7].frame.x = -0.0;
    const auto got = told ? encoder.encode(test::ParkedMap(parked), seven, hidden)
                          : encoder.encode(test::ParkedMap(parked), hidden);
    EXPECT_EQ(got, full(stateOf(parked, hidden))) << (told ? "told" : "compared whole");
  }
}

}  // namespace
}  // namespace vemble
