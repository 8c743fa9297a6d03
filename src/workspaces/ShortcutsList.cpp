/*
 * Runs the system's shortcuts tool away from the main thread, to list shortcuts or to start one.
 * load() passes the captured output to names(), which repairs the text, splits it and sorts it,
 * then posts the result to the main loop. run() feeds the input through a pipe and keeps only the
 * error output, which goes to the log on failure.
 */
#include "workspaces/ShortcutsList.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/Text.h"
#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "store/LogFile.h"

namespace vemble::ShortcutsList {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The bytes as UTF-8, each maximal invalid subpart replaced by U+FFFD (the Unicode practice).
std::string decodeUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(in[k]); };
    uint8_t b = byte(i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Stays 0 for a byte that cannot begin a sequence: 0x80 to 0xC1 and 0xF5 to 0xFF.
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b == 0xE0) {
      // The narrowed second-byte ranges keep out forms that are invalid though well shaped:
      // overlong ones after E0 and F0, surrogates after ED, and values above U+10FFFF after F4.
      length = 3, low = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      length = 3;
    } else if (b == 0xED) {
      length = 3, high = 0x9F;
    } else if (b == 0xF0) {
      length = 4, low = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      length = 4;
    } else if (b == 0xF4) {
      length = 4, high = 0x8F;
    }
    // Counts the valid bytes so far, lead byte included; it stops short at a bad byte or at the
    // end of the input.
    size_t good = length == 0 ? 0 : 1;
    while (good > 0 && good < length && i + good < in.size()) {
      uint8_t c = byte(i + good);
      if (c < (good == 1 ? low : 0x80) || c > (good == 1 ? high : 0xBF)) break;
      ++good;
    }
    if (length > 0 && good == length) {
      out.append(in.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      // Skips only the valid prefix, so the offending byte is examined afresh. E2 82 41 gives one
      // replacement and then "A". The minimum of 1 keeps the loop moving past a byte that cannot
      // lead.
      i += std::max<size_t>(good, 1);
    }
  }
  return out;
}

// Set once per program, before its first tool run.
struct BrokenPipesIgnored {
  BrokenPipesIgnored() { plat::signals().ignoreBrokenPipes(); }
};

}  // namespace

std::vector<std::string> names(std::string_view output) {
  std::string text = decodeUtf8(output);
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack a line feed; start then becomes size + 1, which ends the loop.
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::stable_sort(out.begin(), out.end(), text::LocalizedLess{});
  return out;
}

void load(std::function<void(std::vector<std::string>)> completion) {
  plat::dispatch().global(plat::Qos::UserInitiated).async([completion = std::move(completion)] {
    plat::ProcSpec spec;
    spec.exe = std::string(kTool);
    spec.args = {"list"};
    spec.in = plat::ProcSpec::In::Inherit;
    spec.out = plat::ProcSpec::Out::Pipe;
    spec.err = plat::ProcSpec::Out::Null;
    plat::ProcResult r = plat::processes().run(spec);
    // The exit status is not looked at: whatever the tool printed is the list.
    std::vector<std::string> list = r.launched ? names(r.out) : std::vector<std::string>{};
    plat::mainLoop().post([completion, list = std::move(list)] { completion(list); },
                          "shortcutsListed");
  });
}

void run(const std::string& shortcut, const std::string& input, const std::string& tool) {
  plat::services().get<BrokenPipesIgnored>();
  // The strings are captured by copy because the caller's references may be gone when the task
  // runs.
  plat::dispatch().global(plat::Qos::Utility).async([shortcut, input, tool] {
    plat::ProcSpec spec;
    spec.exe = tool;
    spec.args = {"run", shortcut, "--input-path", "-"};
    spec.in = plat::ProcSpec::In::Pipe;
    spec.stdinData = input;
    spec.out = plat::ProcSpec::Out::Null;
    spec.err = plat::ProcSpec::Out::Pipe;
    plat::ProcResult r = plat::processes().run(spec);
    // Without a launch there is no exit status to judge, so this case is logged and left first.
    if (!r.launched) {
      FileLog::write(
          [&] { return "shortcut \"" + shortcut + "\" didn't start: " + r.launchError; });
      return;
    }
    if (r.status == 0) return;
    FileLog::write([&] {
      return "shortcut \"" + shortcut + "\" failed (" + std::to_string(r.status) +
             "): " + text::trimmed(decodeUtf8(r.err));
    });
  });
}

}  // namespace vemble::ShortcutsList
