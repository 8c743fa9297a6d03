#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "base/Value.h"

// What a display's wallpaper is and the key its rendered strips are remembered by. Pure: the
// wallpaper store arrives parsed, files and the clock arrive as values.
namespace vemble::WallpaperChoice {

using PlistParser = std::function<std::optional<Value>(const Bytes&)>;

// One display's entry of the wallpaper store.
struct StoreChoice {
  std::string provider;
  std::vector<std::string> strings;  // every string of the choice's configuration
  std::optional<std::string> style;  // "dark", "light", "dynamic", …
  friend bool operator==(const StoreChoice&, const StoreChoice&) = default;
};

// The provider whose choices are plain still pictures.
inline constexpr std::string_view kImageProvider = "com.apple.wallpaper.choice.image";

// The display's choice in the store `root`: the most recently used per-workspace entry for the
// display, else the display's own entry, else the one for all workspaces and displays, else the
// system default. `displayUUID` is upper-case hexadecimal with hyphens.
std::optional<StoreChoice> storeChoice(const Value& root, std::string_view displayUUID,
                                       const PlistParser& parse);

// A text that changes whenever a display's picture or its store choice changes (the order of the
// configuration's strings does not count).
std::string choiceSignature(const std::optional<std::string>& picturePath,
                            const std::optional<StoreChoice>& choice);

// Where a display's picture comes from.
struct Source {
  std::string path;
  bool fitWidth = false;    // a thumbnail fitted to the display's width below the menu bar
  bool firstFrame = false;  // draw the file's first image, never a variant
  std::optional<std::string> style;
  bool capture = false;  // copied from the screen, not from the file
  friend bool operator==(const Source&, const Source&) = default;
  // A low-resolution substitute picture, blurred when drawn.
  bool haze() const;
};

// What is known about a display's picture when its source is chosen.
struct PictureFacts {
  std::string path;          // as the desktop reports it
  std::string resolvedPath;  // with symbolic links resolved
  bool dynamic = false;      // the file holds more than one image
  std::optional<StoreChoice> choice;
  bool chosenOn = false;  // the covers' switch was stored explicitly as on
  bool liveCopy = false;  // copying the wallpaper from the screen is allowed and wanted
};

// The desktop's built-in default picture, which only a copy from the screen matches.
bool isDefaultPicture(std::string_view path, std::string_view resolvedPath);

// The display's picture source; `standIn` gives the substitute for a built-in picture that is not
// copied. Absent: no picture can be matched.
std::optional<Source> pictureSource(const PictureFacts& facts,
                                    const std::function<std::optional<Source>()>& standIn);

// What the substitute for a built-in picture reads: whether a file exists, and a property-list
// file's root.
struct FileReader {
  std::function<bool(const std::string&)> exists;
  std::function<std::optional<Value>(const std::string&)> readPlist;
};

// The substitute thumbnail of a built-in picture, from the display's store choice: the thumbnail
// a ".madesktop" file of the choice names, else an aerial's thumbnail under `home` named by a
// UUID of the choice, else the thumbnail of the choice's wallpaper extension in the `dark` or
// light variant (fitted to the display's width). Absent when none exists.
std::optional<Source> standIn(const std::optional<StoreChoice>& choice, bool dark,
                              std::string_view home, const FileReader& files);

// The fields of a file source's key besides the source's own.
struct KeyFacts {
  bool timeDriven = false;    // a picture that follows the time of day or the sun
  double since1970 = 0;       // the wall clock
  double menuBarInset = 0;    // frame top less visible frame top
  double modified = 0;        // the file's modification time, 0 when unknown
  std::string scaling = "-";  // the desktop options as text, "-" when absent
  std::string clipping = "-";
  bool dark = false;
  Size screen;
  double backingScale = 1;
};

// The key of the strips a display needs: any change of picture, style, variant, appearance or
// display geometry changes it. A copy from the screen gets "capture|…" ending in the minute.
std::string fileKey(const Source& source, const KeyFacts& facts);
std::string captureKey(std::string_view choiceSignature, bool dark, Size screen,
                       double backingScale, double since1970);
// The key up to its last "|"; the whole key when it has none.
std::string_view keyBase(std::string_view key);

}  // namespace vemble::WallpaperChoice
