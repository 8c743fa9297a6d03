#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The user's macOS Shortcuts, reached only through the system's command-line tool. A shortcut is
// known by its name alone, exactly as the tool prints it. Both operations run the tool on a
// global queue and never show an error; a tool that is missing or cannot start gives an empty
// list, and a run that fails is noted in the log file only.
namespace vemble::ShortcutsList {

// The system's shortcuts tool.
inline constexpr std::string_view kTool = "/usr/bin/shortcuts";

// Lists the shortcut names in the background; `completion` runs later on the main queue with the
// sorted names (empty when the tool does not start). [main]
void load(std::function<void(std::vector<std::string>)> completion);

// The names of the tool's list output: the text (invalid UTF-8 replaced) split at line feeds,
// empty lines dropped, nothing trimmed, sorted in the current locale ignoring case; names that
// compare equal keep the tool's order.
std::vector<std::string> names(std::string_view output);

// Runs one shortcut in the background with `input` on its standard input (no line feed added).
// Nothing is reported back; a launch failure or a non-zero exit status is written to the log file.
// Broken pipes are ignored process-wide first, so a tool that ends before reading its input
// cannot end the program. `tool` is the tool's path. [main]
void run(const std::string& shortcut, const std::string& input,
         const std::string& tool = std::string(kTool));

}  // namespace vemble::ShortcutsList
