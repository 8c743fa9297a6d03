#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"

// The pure reading of the program's URLs ("vemble://switch?name=Mail&display=main"): the parts of
// a URL, the cleaned workspace name and the scripted-pie request.
namespace vemble::UrlCore {

struct QueryItem {
  std::string name;
  std::optional<std::string> value;  // none: the item has no "="
  friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

// A URL's parts. Query items are percent-decoded; when one does not decode (a broken escape or
// bytes that are not UTF-8) the URL has no query items at all.
struct Url {
  std::optional<std::string> scheme;  // as written
  std::optional<std::string> host;    // percent-decoded; none without "//"
  std::vector<QueryItem> items;

  // The first item of that name (names are case-sensitive); null when there is none.
  const QueryItem* first(std::string_view name) const;
  // The first item's value, when the item exists and has one.
  std::optional<std::string> value(std::string_view name) const;
  // Some item of that name is present with no value or a value other than "0".
  bool anyOn(std::string_view name) const;
};

Url parse(std::string_view text);

// The longest workspace name a URL may carry, in user-perceived characters.
inline constexpr size_t kMaxName = 64;
// The most workspaces "new" creates up to.
inline constexpr size_t kMaxWorkspaces = 20;

// The "name" item with control characters (Cc, Cf) removed and spaces and tabs trimmed.
std::string cleanName(std::string_view raw);
// Longer than kMaxName user-perceived characters: the whole URL is ignored.
bool nameTooLong(std::string_view name);

// The 1-based "number" item: none when the first "number" item is absent, empty or not a decimal
// integer (the name decides then); otherwise the position it asks for, in or out of range.
std::optional<int64_t> numberParam(const Url& url);
// Some "number" item has a non-empty value (the "assign" command names a workspace).
bool anyNumber(const Url& url);
// "move" follows the window unless the first "follow" item is "0".
bool follows(const Url& url);

// The "pie" command.
struct PieRequest {
  enum class Action { refreshOnly, open, none, letGo, close };
  Action action = Action::refreshOnly;
  std::string kind;               // open: "workspace", "app" or "window"
  std::optional<ScreenPoint> at;  // open: the centre in screen space; none: at the pointer
  bool sticky = true;             // open: stays open until chosen or closed
  friend bool operator==(const PieRequest&, const PieRequest&) = default;
};
// primaryHeight: the height of the primary screen (0 when there is none), to turn the URL's
// top-left coordinates into screen space.
PieRequest pieRequest(const Url& url, double primaryHeight);

// A number as the standard text-to-floating-point conversion reads it in the C locale, with a
// decimal point whatever the process's locale; only finite values.
std::optional<double> parseNumber(std::string_view text);

}  // namespace vemble::UrlCore
