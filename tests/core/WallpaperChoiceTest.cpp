// The wallpaper store's choice for each arrangement, the picture source and the strips' key.
#include "covers/core/WallpaperChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vemble::wallpaper_choice_test {
namespace {

using WallpaperChoice::PictureFacts;
using WallpaperChoice::Source;
using WallpaperChoice::StoreChoice;

const std::string kDisplay = "0F3C1A2B-0000-4000-8000-00000000ABCD";
const std::string kOther = "11111111-0000-4000-8000-000000000000";

// Nested property lists arrive as bytes; the test's parser maps each byte text to its value.
struct Nested {
  // Keyed by the byte text that stands for an encoded list. A text that was never added acts like
  // data that can't be parsed.
  std::map<std::string, Value> values;
  Bytes add(std::string name, Value v) {
    values[name] = std::move(v);
    return Bytes(name.begin(), name.end());
  }
  // The returned function keeps a pointer to this object, so the Nested must outlive it.
  WallpaperChoice::PlistParser parser() const {
    return [this](const Bytes& b) -> std::optional<Value> {
      auto it = values.find(std::string(b.begin(), b.end()));
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
  }
};

// Builds one entry in the store's shape, Desktop, Content, Choices, with a single choice.
// Configuration, EncodedOptionValues and LastUse are left out when not given, not stored empty, so
// cases can cover a missing key.
Value entry(const std::string& provider, Value config = {},
            std::optional<double> lastUse = std::nullopt, std::optional<Bytes> options = {}) {
  Dict choice{{"Provider", provider}};
  if (!config.isNone()) choice.set("Configuration", config);
  Dict content{{"Choices", Array{choice}}};
  if (options) content.set("EncodedOptionValues", *options);
  Dict desktop{{"Content", content}};
  if (lastUse) desktop.set("LastUse", Date{*lastUse});
  return Dict{{"Desktop", desktop}};
}

// Puts each value into a Space of its own, named space0, space1 and so on in the order passed,
// with kDisplay as its only display.
Value spaces(std::vector<Value> perSpace) {
  Dict d;
  int n = 0;
  for (Value& v : perSpace)
    d.set("space" + std::to_string(n++), Dict{{"Displays", Dict{{kDisplay, v}}}});
  return d;
}

TEST(WallpaperChoiceTest, StoreChoiceOfEachArrangement) {
  Nested nested;
  // Strings are collected at any depth: the path inside url, then "b" and "c" from the list, with
  // the number 7 passed over.
  Bytes config = nested.add("config", Dict{{"url", Dict{{"relative", "file:///pics/a.heic"}}},
                                           {"list", Array{"b", 7, "c"}}});
  Bytes style = nested.add(
      "style",
      Dict{{"values", Dict{{"style", Dict{{"picker", Dict{{"_0", Dict{{"id", "dark"}}}}}}}}}});
  // Here style is a plain text where a dictionary is expected; the choice must still come out,
  // just without a style.
  Bytes badStyle = nested.add("badstyle", Dict{{"values", Dict{{"style", "dark"}}}});
  // Holds every level at once, so the result shows which one wins. Among the Spaces a LastUse of
  // 200 beats 100, and the undated entry loses to both. The next stores take away one level after
  // another from the top.
  Value root = Dict{{"Spaces", spaces({entry("p.old", "old", 100.0), entry("p.new", "new", 200.0),
                                       entry("p.undated", "u")})},
                    {"Displays", Dict{{kDisplay, entry("p.display")}, {kOther, entry("p.other")}}},
                    {"AllSpacesAndDisplays", entry("p.all")},
                    {"SystemDefault", entry("p.default")}};
  Value noSpaces = Dict{{"Displays", Dict{{kDisplay, entry("p.display")}}},
                        {"AllSpacesAndDisplays", entry("p.all")},
                        {"SystemDefault", entry("p.default")}};
  Value allOnly =
      Dict{{"AllSpacesAndDisplays", entry("p.all")}, {"SystemDefault", entry("p.default")}};
  Value defaultOnly = Dict{{"SystemDefault", entry("p.default")}};
  Value undatedOnly = Dict{{"Spaces", spaces({entry("p.undated"), entry("p.second")})}};
  // Only the first choice is looked at. As it has no Provider, the display's entry counts as none,
  // and the search moves on to SystemDefault without using "p.late".
  Array lateProvider{Dict{{"Configuration", "x"}}, Dict{{"Provider", "p.late"}}};
  Dict noProvider{{"Desktop", Dict{{"Content", Dict{{"Choices", lateProvider}}}}}};
  Value firstLacksProvider =
      Dict{{"Displays", Dict{{kDisplay, noProvider}}}, {"SystemDefault", entry("p.default")}};
  Value withConfig = Dict{{"SystemDefault", entry("p.image", config, std::nullopt, style)}};
  Value badStyleStore = Dict{{"SystemDefault", entry("p.image", {}, std::nullopt, badStyle)}};

  struct Case {
    const char* what;
    Value root;
    std::optional<StoreChoice> expected;
  };
  const Case cases[] = {
      {"per Space: the latest used wins, undated loses", root, StoreChoice{"p.new", {"new"}, {}}},
      {"undated Spaces: the first met", undatedOnly, StoreChoice{"p.undated", {}, {}}},
      {"no Space: the display's own entry", noSpaces, StoreChoice{"p.display", {}, {}}},
      {"no display entry: all Spaces and displays", allOnly, StoreChoice{"p.all", {}, {}}},
      {"the system default last", defaultOnly, StoreChoice{"p.default", {}, {}}},
      {"a first choice without provider gives none; the next level answers", firstLacksProvider,
       StoreChoice{"p.default", {}, {}}},
      {"configuration strings from nested data, values in order; the style", withConfig,
       StoreChoice{"p.image", {"file:///pics/a.heic", "b", "c"}, "dark"}},
      {"a style of the wrong shape is none", badStyleStore, StoreChoice{"p.image", {}, {}}},
      {"a root that is not a dictionary", Value(Array{}), std::nullopt},
      {"an empty store", Value(Dict{}), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WallpaperChoice::storeChoice(c.root, kDisplay, nested.parser()), c.expected)
        << c.what;
  }
}

// The strings are put in order before they are joined, so {"b", "a"} gives "a,b"; otherwise the
// same choice read in another order would look like a change. A missing path, provider or style is
// written as "-", while having no strings leaves an empty part, hence "-#-##-".
TEST(WallpaperChoiceTest, SignatureIgnoresTheOrderOfStrings) {
  StoreChoice a{"p", {"b", "a"}, "dark"}, b{"p", {"a", "b"}, "dark"};
  EXPECT_EQ(WallpaperChoice::choiceSignature("/x.jpg", a),
            WallpaperChoice::choiceSignature("/x.jpg", b));
  EXPECT_EQ(WallpaperChoice::choiceSignature("/x.jpg", a), "/x.jpg#p#a,b#dark");
  EXPECT_EQ(WallpaperChoice::choiceSignature(std::nullopt, std::nullopt), "-#-##-");
}

TEST(WallpaperChoiceTest, PictureSourceOfEachKind) {
  Source standIn{.path = "/thumb.png"};
  auto stand = [&] { return std::optional<Source>(standIn); };
  StoreChoice image{std::string(WallpaperChoice::kImageProvider), {}, {}};
  StoreChoice other{"p.other", {}, {}};
  StoreChoice styled{"p.other", {}, "light"};
  const std::string def = "/usr/share/DefaultDesktop.heic";
  struct Case {
    const char* what;
    PictureFacts facts;
    std::optional<Source> expected;
  };
  // The first two rows differ only in the fifth fact: false gives no source, true a capture. In
  // the third, it is the second path, with its .default folder, that gives the default picture
  // away. The two dynamic rows differ only in the last fact, which decides between a capture and
  // the file itself. A first frame is expected only with the image provider, and a choice's style
  // is carried into the source.
  const Case cases[] = {
      {"the default picture with the switch never stored: none",
       {def, def, false, {}, false, true},
       std::nullopt},
      {"the default picture copied from the screen",
       {def, def, false, {}, true, true},
       Source{.path = def, .capture = true}},
      {"the default picture through a link: the stand-in",
       {"/p/w.heic", "/x/Wallpapers/.default/w.heic", false, {}, true, false},
       standIn},
      {"a dynamic picture copied",
       {"/d.heic", "/d.heic", true, {}, false, true},
       Source{.path = "/d.heic", .capture = true}},
      {"a dynamic picture from the file",
       {"/d.heic", "/d.heic", true, {}, false, false},
       Source{.path = "/d.heic"}},
      {"a still picture of the image provider: first frame",
       {"/s.jpg", "/s.jpg", false, image, false, false},
       Source{.path = "/s.jpg", .firstFrame = true}},
      {"another provider: not first frame",
       {"/s.jpg", "/s.jpg", false, other, false, false},
       Source{.path = "/s.jpg"}},
      {"a style",
       {"/s.jpg", "/s.jpg", false, styled, false, false},
       Source{.path = "/s.jpg", .style = "light"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WallpaperChoice::pictureSource(c.facts, stand), c.expected) << c.what;
  }
}

TEST(WallpaperChoiceTest, KeysChangeWithWhatTheyDependOn) {
  Source s{.path = "/w.jpg"};
  WallpaperChoice::KeyFacts f{.timeDriven = true,
                              .since1970 = 6000,
                              .menuBarInset = 24,
                              .modified = 5,
                              .dark = false,
                              .screen = {1440, 900},
                              .backingScale = 2};
  std::string key = WallpaperChoice::fileKey(s, f);
  // The 10 is 6000 / 600, the count of whole 600 s steps. A dash stands for a value that isn't
  // set, which keeps the number of parts the same.
  EXPECT_EQ(key, "/w.jpg|false|false|-|10|24|5|-|-|false|1440x900|2");
  // A time-driven picture's key moves every 600 s; a first-frame one never does.
  auto later = f;
  // 6599 is the last second of step 10; 6600 starts step 11.
  later.since1970 = 6599;
  EXPECT_EQ(WallpaperChoice::fileKey(s, later), key);
  later.since1970 = 6600;
  EXPECT_NE(WallpaperChoice::fileKey(s, later), key);
  Source first = s;
  first.firstFrame = true;
  // Here later stands at 6600 and f at 6000, so equal keys show that the time is left out.
  EXPECT_EQ(WallpaperChoice::fileKey(first, later), WallpaperChoice::fileKey(first, f));
  auto dark = f;
  dark.dark = true;
  EXPECT_NE(WallpaperChoice::fileKey(s, dark), key);
  auto inset = f;
  inset.menuBarInset = -3;  // never below 0
  EXPECT_EQ(WallpaperChoice::fileKey(s, inset), "/w.jpg|false|false|-|10|0|5|-|-|false|1440x900|2");

  // 120 s and 185 s fall into minutes 2 and 3. keyBase cuts off the last part, here the minute, so
  // captures that differ only in time share a base. A key without a bar comes back whole.
  std::string a = WallpaperChoice::captureKey("sig", false, {1440, 900}, 2, 120);
  std::string b = WallpaperChoice::captureKey("sig", false, {1440, 900}, 2, 185);
  EXPECT_TRUE(a.starts_with("capture|"));
  EXPECT_NE(a, b);  // the minute moved
  EXPECT_EQ(WallpaperChoice::keyBase(a), WallpaperChoice::keyBase(b));
  EXPECT_EQ(WallpaperChoice::keyBase("a|b|c"), "a|b");
  EXPECT_EQ(WallpaperChoice::keyBase("abc"), "abc");
}

// Nothing but the path is set in these sources, so the path alone decides. The three hazy ones lie
// in folders of substitute pictures; an ordinary file in a home folder is not hazy.
TEST(WallpaperChoiceTest, SubstitutePicturesAreHazy) {
  EXPECT_TRUE((Source{.path = "/System/Library/ExtensionKit/x.heic"}).haze());
  EXPECT_TRUE((Source{.path = "/h/aerials/thumbnails/x.png"}).haze());
  EXPECT_TRUE((Source{.path = "/L/Desktop Pictures/.thumbnails/x.heic"}).haze());
  EXPECT_FALSE((Source{.path = "/home/u/x.jpg"}).haze());
}

TEST(WallpaperChoiceTest, TheSubstituteOfABuiltInPicture) {
  const std::string home = "/Users/u";
  const std::string aerial = "8A1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
  const std::string aerialThumb =
      home + "/Library/Application Support/com.apple.wallpaper/aerials/thumbnails/" + aerial +
      ".png";
  // The folder follows from the provider: "sequoia", the last part of its name, appears with a
  // capital letter in WallpaperSequoiaExtension.
  const std::string extension =
      "/System/Library/ExtensionKit/Extensions/WallpaperSequoiaExtension.appex/Contents/"
      "Resources/";
  // Gone names a picture that is absent from files, and Odd holds a number where a path is
  // expected, so neither can supply a substitute.
  std::map<std::string, Value> plists{
      {"/L/Sonoma.madesktop", Dict{{"thumbnailPath", Value("/L/.thumbnails/Sonoma.heic")}}},
      {"/L/Gone.madesktop", Dict{{"thumbnailPath", Value("/L/.thumbnails/Gone.heic")}}},
      {"/L/Odd.madesktop", Dict{{"thumbnailPath", Value(int64_t{3})}}}};
  std::vector<std::string> files{"/L/.thumbnails/Sonoma.heic", aerialThumb,
                                 extension + "thumbnail dark.heic", extension + "thumbnail.heic"};
  // The first function tells whether a file exists, the second reads a property list and gives
  // nullopt if there is none. Both refer to the local containers, so no real files are needed.
  WallpaperChoice::FileReader reader{
      [&](const std::string& p) { return std::find(files.begin(), files.end(), p) != files.end(); },
      [&](const std::string& p) -> std::optional<Value> {
        auto it = plists.find(p);
        if (it == plists.end()) return std::nullopt;
        return it->second;
      }};
  const std::string provider = "com.apple.wallpaper.extension.sequoia";
  struct Case {
    const char* what;
    std::optional<StoreChoice> choice;
    bool dark;
    std::optional<Source> expected;
  };
  // The strings are tried in order: a .madesktop, given as file URL or plain path, leads to its
  // thumbnailPath, and a UUID to a picture under the home folder. One whose picture isn't there is
  // passed over, so after Gone and Odd the aerial's UUID answers. If no string helps, the
  // extension's own picture is used, the dark one for a dark appearance, and only this kind is
  // fitted to the width.
  const Case cases[] = {
      {"no choice", std::nullopt, false, std::nullopt},
      {"a .madesktop file URL naming its thumbnail",
       StoreChoice{provider, {"file:///L/Sonoma.madesktop"}, {}}, false,
       Source{.path = "/L/.thumbnails/Sonoma.heic"}},
      {"a .madesktop whose thumbnail is gone, then an aerial's UUID",
       StoreChoice{provider, {"/L/Gone.madesktop", "/L/Odd.madesktop", aerial}, {}}, false,
       Source{.path = aerialThumb}},
      {"a UUID without a thumbnail: the extension's picture for the appearance",
       StoreChoice{provider, {"00000000-0000-4000-8000-000000000000"}, {}}, true,
       Source{.path = extension + "thumbnail dark.heic", .fitWidth = true}},
      {"no light picture: the extension's plain one", StoreChoice{provider, {}, {}}, false,
       Source{.path = extension + "thumbnail.heic", .fitWidth = true}},
      {"a provider whose extension has no thumbnail",
       StoreChoice{"com.apple.wallpaper.extension.other", {}, {}}, false, std::nullopt},
      {"a provider of dots only", StoreChoice{"..", {}, {}}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WallpaperChoice::standIn(c.choice, c.dark, home, reader), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vemble::wallpaper_choice_test
