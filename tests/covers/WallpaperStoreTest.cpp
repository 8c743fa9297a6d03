// The wallpaper store's choice reaching the covers: a dynamic picture shown in the style the
// store chose for the display.
#include <string>

#include "covers/CoverFixture.h"
#include "platform/Processes.h"
#include "platform/Screens.h"

namespace vemble::test {
namespace {

// Builds wallpaper pictures and wallpaper-store property lists for the simulated desktop, then
// checks which pixel colour and log lines the covers produce from them. The helpers base64 and
// plist assemble nested data, where one property list is encoded and carried inside another
// structure. The fixtures register pictures of distinct flat colours in SetUp, so probing a single
// point tells which image was used. The tests then start the program, launch an application,
// switch to other() and advance simulated time before they probe.
std::string base64(const std::string& text) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < text.size(); i += 3) {
    // The casts matter where char is signed: a byte above 0x7f would otherwise extend with ones
    // and, in the second or third place, overwrite the bits of the bytes before it. A lone "M"
    // (0x4d) gives bits 0x4d0000, digits 19 and 16, and so "TQ==".
    uint32_t bits = static_cast<uint8_t>(text[i]) << 16;
    if (i + 1 < text.size()) bits |= static_cast<uint8_t>(text[i + 1]) << 8;
    if (i + 2 < text.size()) bits |= static_cast<uint8_t>(text[i + 2]);
    out += kDigits[bits >> 18 & 63];
    out += kDigits[bits >> 12 & 63];
    out += i + 1 < text.size() ? kDigits[bits >> 6 & 63] : '=';
    out += i + 2 < text.size() ? kDigits[bits & 63] : '=';
  }
  return out;
}

std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
}

class WallpaperStoreTest : public CoverTest {
 protected:
  static constexpr const char* kDynamic = "/home/user/Pictures/day-night.heic";
  static constexpr uint32_t kLight = 0xffd0d0a0, kDark = 0xff102040;

  void SetUp() override {
    // Image 0 is the light one, image 1 the dark one.
    std::string table = plist(
        "<dict><key>ap</key><dict><key>l</key><integer>0</integer>"
        "<key>d</key><integer>1</integer></dict></dict>");
    // The metadata value is text, so the property list goes in as base64. The indices in it refer
    // to the order of the images given here; swapping the two images without the table would
    // reverse the expectations below.
    world().wallpapers().addFile(kDynamic, {flat(kLight), flat(kDark)},
                                 {{"apple_desktop", "apr", Value(base64(table))}});
    world().wallpapers().setPicture(kDisplay, plat::DesktopPicture{.path = kDynamic});
  }

  // Writes a store that names a style for kDisplay alone. The options are a property list of their
  // own, encoded into the data element of the outer one, so a reader has to decode twice to reach
  // the style id.
  void storeStyle(const std::string& style) {
    std::string options = plist(
        "<dict><key>values</key><dict><key>style</key><dict><key>picker</key><dict><key>_0</key>"
        "<dict><key>id</key><string>" +
        style + "</string></dict></dict></dict></dict></dict>");
    std::string uuid = plat::screens().displayUUID(kDisplay).value();
    std::string store = plist(
        "<dict><key>Displays</key><dict><key>" + uuid +
        "</key><dict><key>Desktop</key><dict><key>Content</key><dict><key>Choices</key><array>"
        "<dict><key>Provider</key><string>com.apple.wallpaper.choice.dynamic</string></dict>"
        "</array><key>EncodedOptionValues</key><data>" +
        base64(options) + "</data></dict></dict></dict></dict></dict>");
    std::string folder =
        plat::system().home() + "/Library/Application Support/com.apple.wallpaper/Store";
    // A failed ASSERT returns from this helper only, not from the test that called it; the test
    // would go on and fail at its next probe.
    ASSERT_TRUE(plat::files().makeDirectories(folder));
    ASSERT_TRUE(plat::files().write(folder + "/Index.plist", store));
  }
};

TEST_F(WallpaperStoreTest, TheStoresStyleChoosesTheImageOfADynamicPicture) {
  startProgram();
  launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
  switchTo(other());
  advance(1.0);
  EXPECT_EQ(probe({1430, 896}), kLight) << "no store: the system's (light) appearance decides";

  storeStyle("dark");
  // Nothing tells the program about the new file; the simulated time has to be long enough for it
  // to notice the change and draw again.
  advance(1.5);
  EXPECT_EQ(probe({1430, 896}), kDark) << "the store's style reached the cover";
  // The log is not cleared in between, so the count covers the light rendering as well as the dark
  // one.
  EXPECT_GE(logged("wallpaper day-night.heic"), 2u) << "rendered again for the new key";
}

// A binary property list of 30 arrays each holding the next twice, then a text: 127 bytes that
// a reader copying every shared object expands to 2^30 objects (found by fuzzing the store).
std::string sharedObjectsStore() {
  std::string b = "bplist00";
  std::vector<size_t> offsets;
  const int levels = 30;
  for (int i = 0; i < levels; ++i) {
    offsets.push_back(b.size());
    // 0xa2 marks an array of two elements, and both one-byte references name the next object. The
    // last array, object 29, points at object 30, the text.
    b += {'\xa2', static_cast<char>(i + 1), static_cast<char>(i + 1)};
  }
  offsets.push_back(b.size());
  // 0x51 marks an ASCII text of one character. The escape ends at the "x" because that is no
  // hexadecimal digit.
  b += "\x51x";
  const size_t table = b.size();
  // One byte per offset is enough: the largest is 8 + 30 * 3 = 98, which leaves the table itself
  // at 100. More levels would soon need wider offsets.
  for (size_t at : offsets) b += static_cast<char>(at);
  std::string trailer(32, '\0');
  trailer[6] = 1;  // offset size
  trailer[7] = 1;  // reference size
  // The trailer's counts are eight-byte big-endian numbers, so setting the last byte suffices for
  // small values. The index of the top object stays zero, which makes the first array the root.
  trailer[15] = static_cast<char>(offsets.size());
  trailer[31] = static_cast<char>(table);
  return b + trailer;
}

TEST_F(WallpaperStoreTest, AStoreThatWouldExpandWithoutEndLeavesThePictureAsItIs) {
  std::string folder =
      plat::system().home() + "/Library/Application Support/com.apple.wallpaper/Store";
  ASSERT_TRUE(plat::files().makeDirectories(folder));
  ASSERT_TRUE(plat::files().write(folder + "/Index.plist", sharedObjectsStore()));
  startProgram();
  launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
  switchTo(other());
  advance(1.0);
  EXPECT_EQ(probe({1430, 896}), kLight) << "no store choice: the picture as the file has it";
}

// The desktop's built-in picture, which the covers do not copy from the screen here: they show the
// substitute thumbnail the store's choice names.
class BuiltInPictureTest : public CoverTest {
 protected:
  static constexpr const char* kBuiltIn = "/home/user/Pictures/DefaultDesktop.heic";
  // Serves both as the configuration in the store and as the thumbnail's file name; the two must
  // agree for the substitute to be found.
  static constexpr const char* kAerial = "8A1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
  static constexpr uint32_t kPicture = 0xff808080, kThumbnail = 0xff3070b0;

  void SetUp() override {
    world().wallpapers().addFile(kBuiltIn, {flat(kPicture)});
    world().wallpapers().setPicture(kDisplay, plat::DesktopPicture{.path = kBuiltIn});
    std::string home = plat::system().home();
    std::string thumbnails =
        home + "/Library/Application Support/com.apple.wallpaper/aerials/thumbnails";
    ASSERT_TRUE(plat::files().makeDirectories(thumbnails));
    std::string thumbnail = thumbnails + "/" + kAerial + ".png";
    // The file has to exist on disk, but its content is only a placeholder; the pixels come from
    // the registration that follows.
    ASSERT_TRUE(plat::files().write(thumbnail, "png"));
    world().wallpapers().addFile(thumbnail, {flat(kThumbnail)});
    // This choice sits under SystemDefault and not under a display's UUID, unlike the store that
    // storeStyle writes.
    std::string store = plist(
        "<dict><key>SystemDefault</key><dict><key>Desktop</key><dict><key>Content</key><dict>"
        "<key>Choices</key><array><dict><key>Provider</key>"
        "<string>com.apple.wallpaper.choice.aerials</string><key>Configuration</key><string>" +
        std::string(kAerial) + "</string></dict></array></dict></dict></dict></dict>");
    std::string folder = home + "/Library/Application Support/com.apple.wallpaper/Store";
    ASSERT_TRUE(plat::files().makeDirectories(folder));
    ASSERT_TRUE(plat::files().write(folder + "/Index.plist", store));
  }
};

TEST_F(BuiltInPictureTest, ItsSubstituteThumbnailFillsTheCoverOnceTheCoversAreChosen) {
  startProgram();
  launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
  switchTo(other());
  advance(1.0);
  EXPECT_FALSE(covers().coverWindow(kDisplay)) << "covers never chosen: the picture is not matched";
  EXPECT_GE(logged("hidden: no wallpaper file to match"), 1u);

  ParkCover::setEnabled(true);
  advance(1.5);
  EXPECT_EQ(probe({1430, 896}), kThumbnail) << "the substitute, not the picture's own pixels";
  // Exactly one line since the start also shows that the thumbnail was not rendered before the
  // covers were chosen.
  EXPECT_EQ(logged(std::string("wallpaper ") + kAerial + ".png"), 1u);
}

}  // namespace
}  // namespace vemble::test
