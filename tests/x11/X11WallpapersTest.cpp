// The wallpaper on X11: the desktops' settings read as they are written (Xfce's XML, GNOME's
// gsettings), a picture's XMP tags, dynamic HEIF pictures whose image follows the time of day or
// the sun, the root's new pixmap and the settings' rewrites heard at once, and the displays read
// from another thread while the desktop changes them.

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "covers/StripRender.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/x11/X11Wallpapers.h"
#include "x11/X11Desk.h"

namespace vemble::test {
namespace {

using plat::DesktopPicture;
using plat::x11::gnomeBackground;
using plat::x11::xfceLastImage;
using plat::x11::xmpTags;

// Puts the given property elements at the depth of a workspace. The text goes in as it is, so the
// caller must already have escaped it for XML, as the row with &amp; does.
std::string xfceDesktop(const std::string& properties) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="backdrop" type="empty">
    <property name="screen0" type="empty">
      <property name="monitorVirtual1" type="empty">
        <property name="workspace0" type="empty">)" +
         properties + R"(
        </property>
      </property>
    </property>
  </property>
</channel>)";
}

TEST(X11WallpaperSettings, XfcesPictureIsReadFromItsXmlWhateverItsLength) {
  struct Row {
    const char* name;
    std::string xml;
    std::optional<std::string> picture;
  };
  // 30,000 and 1,048,576 characters. The whole string is also the expected picture, so a value cut
  // short anywhere fails its row.
  const std::string huge(30'000, 'a'), larger(1 << 20, 'b');
  const Row rows[] = {
      {"the picture", xfceDesktop(R"(<property name="color-style" type="int" value="0"/>
          <property name="last-image" type="string" value="/usr/share/backgrounds/xfce/blue.png"/>)"),
       "/usr/share/backgrounds/xfce/blue.png"},
      {"attributes in another order, an entity",
       xfceDesktop(R"(<property value="/home/u/a&amp;b.jpg" type="string" name="last-image"/>)"),
       "/home/u/a&b.jpg"},
      {"the first of several",
       xfceDesktop(R"(<property name="last-image" type="string" value="/one.png"/>
          <property name="last-image" type="string" value="/two.png"/>)"),
       "/one.png"},
      // Found by fuzzing: a value of 30 KB overflowed the stack of the pattern that read it.
      {"a value of 30 KB",
       xfceDesktop(R"(<property name="last-image" type="string" value=")" + huge + R"("/>)"), huge},
      {"a value of 1 MB",
       xfceDesktop(R"(<property name="last-image" type="string" value=")" + larger + R"("/>)"),
       larger},
      {"no picture", xfceDesktop(R"(<property name="image-style" type="int" value="5"/>)"),
       std::nullopt},
      {"not a string", xfceDesktop(R"(<property name="last-image" type="int" value="3"/>)"),
       std::nullopt},
      {"not XML", "last-image=/x.png", std::nullopt},
  };
  // EXPECT lets the remaining rows run after a failure. Comparing optionals also separates "no
  // picture" from a picture with an empty path.
  for (const Row& r : rows) EXPECT_EQ(xfceLastImage(r.xml), r.picture) << r.name;
}

TEST(X11WallpaperSettings, GnomesPlacementsAndColourBecomeTheDesktopsTerms) {
  // The setting comes in its printed form, with single quotes around it and %20 for the space; the
  // expected path has neither.
  const std::string uri = "'file:///home/u/Pictures/My%20Sea.jpg'",
                    path = "/home/u/Pictures/My Sea.jpg";
  // The six digits become the low 24 bits and the alpha is full: '#2050a0' is expected as
  // 0xff2050a0.
  const std::string blue = "'#2050a0'";
  struct Row {
    const char* options;
    // Either setting may be missing, hence the optionals. A missing `want` means that nothing can
    // be said about the desktop.
    std::optional<std::string> uri, colour;
    std::optional<DesktopPicture> want;
  };
  // Fields a row leaves out must keep their defaults, since whole pictures are compared. Both
  // 'none' and an empty URI fall back to the solid colour; with no colour either, the answer is
  // nullopt.
  const Row rows[] = {
      {"'zoom'", uri, blue, DesktopPicture{.path = path}},
      // Fitted inside the display on the primary colour, not on black.
      {"'scaled'", uri, blue,
       DesktopPicture{.path = path, .allowClipping = Value(false), .fill = 0xff2050a0}},
      {"'scaled'", uri, std::nullopt, DesktopPicture{.path = path, .allowClipping = Value(false)}},
      {"'stretched'", uri, blue, DesktopPicture{.path = path, .scaling = Value(1)}},
      {"'centered'", uri, blue, DesktopPicture{.path = path, .scaling = Value(2)}},
      {"'none'", uri, blue,
       DesktopPicture{.kind = DesktopPicture::Kind::Solid, .solid = 0xff2050a0}},
      {"'zoom'", "''", blue,
       DesktopPicture{.kind = DesktopPicture::Kind::Solid, .solid = 0xff2050a0}},
      {"'none'", uri, std::nullopt, std::nullopt},
  };
  for (const Row& r : rows)
    EXPECT_EQ(gnomeBackground(r.options, r.uri, r.colour), r.want) << r.options;
}

TEST(X11WallpaperSettings, AnXmpPacketsSimplePropertiesAreItsTags) {
  // Covers the two ways of writing a simple property, as an attribute and as an element, plus one
  // holding a nested list, spread over two Description elements with different prefixes.
  const std::string xmp = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:apple_desktop="http://ns.apple.com/namespace/1.0/"
      apple_desktop:apr="QVBS">
   <apple_desktop:h24>SDI0</apple_desktop:h24>
   <apple_desktop:list><rdf:Seq><rdf:li>x</rdf:li></rdf:Seq></apple_desktop:list>
  </rdf:Description>
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
   <dc:format>image/heic</dc:format>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>)";
  auto tags = xmpTags(xmp);
  // Three are left of what the packet holds: the list is not a simple value, and rdf:about is not
  // reported as a tag. This has to be an ASSERT because the lines below index up to 2.
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0].prefix + ":" + tags[0].name, "apple_desktop:apr");
  EXPECT_EQ(tags[0].value, Value("QVBS"));
  EXPECT_EQ(tags[1].prefix + ":" + tags[1].name, "apple_desktop:h24");
  EXPECT_EQ(tags[1].value, Value("SDI0"));
  EXPECT_EQ(tags[2].prefix + ":" + tags[2].name, "dc:format");
  EXPECT_TRUE(xmpTags("not xml").empty());
}

// ---- On the shared X server ----

std::string base64(const std::string& text) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each round packs up to three bytes into 24 bits and writes four digits of six bits. For "M"
  // alone, 0x4d0000 gives 19 and 16, then two paddings: "TQ==".
  for (size_t i = 0; i < text.size(); i += 3) {
    // Where char is signed, a byte above 0x7f would be sign-extended without the cast, and in the
    // second or third place it would overwrite the bits of the bytes before it.
    uint32_t bits = static_cast<uint8_t>(text[i]) << 16;
    if (i + 1 < text.size()) bits |= static_cast<uint8_t>(text[i + 1]) << 8;
    if (i + 2 < text.size()) bits |= static_cast<uint8_t>(text[i + 2]);
    out += kDigits[bits >> 18 & 63];
    out += kDigits[bits >> 12 & 63];
    // The third digit needs a second byte and the fourth a third one; an '=' stands for each that
    // the text has run out of.
    out += i + 1 < text.size() ? kDigits[bits >> 6 & 63] : '=';
    out += i + 2 < text.size() ? kDigits[bits & 63] : '=';
  }
  return out;
}

// The XMP packet of a dynamic picture: one tag holding, in Base64, a property list.
std::string dynamicXmp(const std::string& tag, const std::string& plistBody) {
  std::string plist =
      R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)" + plistBody + "</plist>";
  // Base64 digits need no escaping in XML, so the encoded list can stand directly as the element's
  // text. `tag` is used as an element name and must be valid as one.
  return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:apple_desktop="http://ns.apple.com/namespace/1.0/"><apple_desktop:)" +
         tag + ">" + base64(plist) + "</apple_desktop:" + tag +
         "></rdf:Description></rdf:RDF></x:xmpmeta>";
}

// A HEIF file of 64 × 64 pixel images, one colour each, with `xmp` on the first; false when no
// encoder is at hand.
bool writeHeif(const std::string& path, const std::vector<uint32_t>& colours,
               const std::string& xmp) {
  heif_init(nullptr);
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  // HEVC is tried first and AV1 only if that fails, so at most one encoder is obtained. When
  // neither is there, `encoder` stays null, which the release at the end checks for.
  bool ok = heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code ==
                heif_error_Ok ||
            heif_context_get_encoder_for_format(ctx, heif_compression_AV1, &encoder).code ==
                heif_error_Ok;
  if (ok) heif_encoder_set_lossy_quality(encoder, 95);
  // The first failure ends the loop through `ok`, but the round it happens in still reaches the
  // releases at the bottom.
  for (size_t i = 0; ok && i < colours.size(); ++i) {
    heif_image* img = nullptr;
    heif_image_create(64, 64, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
    heif_image_add_plane(img, heif_channel_interleaved, 64, 64, 8);
    int stride = 0;
    uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        // Rows may be padded, so a row starts at y * stride rather than y * 192.
        uint8_t* px = p + y * stride + x * 3;
        // Colours are 0xAARRGGBB; the cast keeps the low eight bits, so 0xffd02020 >> 16 = 0xffd0
        // is stored as 0xd0. The alpha is dropped.
        px[0] = static_cast<uint8_t>(colours[i] >> 16);
        px[1] = static_cast<uint8_t>(colours[i] >> 8);
        px[2] = static_cast<uint8_t>(colours[i]);
      }
    }
    heif_image_handle* handle = nullptr;
    ok = heif_context_encode_image(ctx, img, encoder, nullptr, &handle).code == heif_error_Ok;
    // The metadata is attached through the handle, which exists only once the image is encoded, so
    // this cannot move ahead of the encoding.
    if (ok && i == 0)
      ok = heif_context_add_XMP_metadata(ctx, handle, xmp.data(), static_cast<int>(xmp.size()))
               .code == heif_error_Ok;
    // Only the handle and the pixels go here; the encoded image stays with the context, which
    // writes the file after the loop.
    heif_image_handle_release(handle);
    heif_image_release(img);
  }
  if (ok) ok = heif_context_write_to_file(ctx, path.c_str()).code == heif_error_Ok;
  if (encoder) heif_encoder_release(encoder);
  heif_context_free(ctx);
  heif_deinit();
  return ok;
}

// Compares red, green and blue, each within 24, and ignores alpha. The slack absorbs lossy
// encoding, while the test colours stay apart: red 0xd0 against blue's 0x20 differs by 176. The
// int casts keep the subtraction from wrapping round.
bool nearColour(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > 24) return false;
  return true;
}

// Gives each test a desk and a scratch folder of its own. Without an X server SetUp skips the
// test, leaving `desk_` null; TearDown runs even then.
class X11WallpapersOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    desk_ = X11Desk::make(&why);
    if (!desk_) GTEST_SKIP() << "no X server here: " << why;
    // The process id keeps test processes running side by side out of each other's folder. Tests
    // within one process reuse the name, so TearDown empties it between them.
    folder_ = ::testing::TempDir() + "vemble-wallpapers-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    desk_.reset();
    std::error_code ec;
    // With an error code the removal reports failure instead of throwing out of TearDown.
    std::filesystem::remove_all(folder_, ec);
  }
  std::unique_ptr<X11Desk> desk_;
  std::string folder_;
};

// Dynamic pictures made here with libheif's encoder: three images in the order they are listed,
// chosen by the time of day or by the sun.
TEST_F(X11WallpapersOnX, ADynamicPictureShowsTheImageOfTheTimeOfDayOrOfTheSun) {
  constexpr uint32_t kRed = 0xffd02020, kGreen = 0xff20d020, kBlue = 0xff2020d0;
  const std::string byTime = folder_ + "/by-time.heic", bySun = folder_ + "/by-sun.heic";
  // One list entry: the image's index and a single number under `key`.
  auto entry = [](int i, const std::string& key, const std::string& value) {
    return "<dict><key>i</key><integer>" + std::to_string(i) + "</integer><key>" + key +
           "</key><real>" + value + "</real></dict>";
  };
  // The times are fractions of a day: 0.25, 0.5 and 0.75 are 06:00, 12:00 and 18:00, for red,
  // green and blue.
  if (!writeHeif(
          byTime, {kRed, kGreen, kBlue},
          dynamicXmp("h24", "<dict><key>ti</key><array>" + entry(0, "t", "0.25") +
                                entry(1, "t", "0.5") + entry(2, "t", "0.75") + "</array></dict>")))
    GTEST_SKIP() << "libheif has no encoder here";
  // Image 0 with the sun high in the south, image 1 with it below the horizon in the north.
  const std::string sun =
      "<dict><key>si</key><array>"
      "<dict><key>i</key><integer>0</integer><key>a</key><real>60</real>"
      "<key>z</key><real>180</real></dict>"
      "<dict><key>i</key><integer>1</integer><key>a</key><real>-30</real>"
      "<key>z</key><real>0</real></dict></array></dict>";
  // An ASSERT rather than a skip: the first file has just shown that an encoder is there, so a
  // failure here is a real one.
  ASSERT_TRUE(writeHeif(bySun, {kRed, kGreen}, dynamicXmp("solar", sun)));

  auto info = plat::wallpapers().inspect(byTime);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->images, 3);
  ASSERT_EQ(info->sizes.size(), 3u);
  EXPECT_EQ(info->sizes[2], (Size{64, 64}));
  ASSERT_EQ(info->tags.size(), 1u);
  EXPECT_EQ(info->tags[0].prefix, "apple_desktop");
  EXPECT_EQ(info->tags[0].name, "h24");

  // The strips of a 1440 × 900 display at a moment: their colour is the chosen image's.
  auto shown = [&](const std::string& path, DynamicPicture::Moment when) {
    StripJob job;
    job.path = path;
    job.display = {1440, 900};
    job.now = when;
    auto strips = renderStrips(job);
    EXPECT_TRUE(strips) << path;
    // One value from the middle of the data stands for the whole, as each image has a single
    // colour. A failed render gives 0, which is near none of the three colours, so the caller's
    // check fails too.
    return strips ? strips->second.data[strips->second.data.size() / 2] : 0u;
  };
  // 2000-01-01, the time zone at Greenwich.
  constexpr double kNoon = 946728000, kMidnight = kNoon - 12 * 3600;
  // The seconds and the hour describe the same moment and must agree: noon less three hours is
  // 09:00. That is 0.375 of the day, past 0.25 and short of 0.5, hence the first image.
  EXPECT_TRUE(nearColour(shown(byTime, {kNoon - 3 * 3600, 0, 9, 0}), kRed)) << "at 09:00";
  EXPECT_TRUE(nearColour(shown(byTime, {kNoon + 8 * 3600, 0, 20, 0}), kBlue)) << "at 20:00";
  // 03:00 is 0.125, ahead of every listed time, so the choice wraps round to the last entry, 0.75.
  EXPECT_TRUE(nearColour(shown(byTime, {kMidnight + 3 * 3600, 0, 3, 0}), kBlue))
      << "before the first time of the day: the night's image";
  // The sun need not stand exactly at a listed position; noon and midnight must each pick the
  // right one of the two.
  EXPECT_TRUE(nearColour(shown(bySun, {kNoon, 0, 12, 0}), kRed)) << "at noon";
  EXPECT_TRUE(nearColour(shown(bySun, {kMidnight, 0, 0, 0}), kGreen)) << "at midnight";
}

TEST_F(X11WallpapersOnX, ANewRootPixmapIsHeardAtOnceAndIsAnotherDrawing) {
  auto set = [&](const char* colour) {
    pid_t pid = desk_->server().spawn({"hsetroot", "-solid", colour});
    int status = 0;
    // The pid is checked first because waitpid with zero or less would wait for other children.
    // Waiting for the exit means the tool has finished its work when `set` returns true.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  };
  // Besides testing for the tool, this puts a known drawing on the root for `before` to describe.
  if (!set("#a05020")) GTEST_SKIP() << "no hsetroot here";
  auto displays = plat::screens().activeDisplays();
  ASSERT_TRUE(displays && !displays->empty());
  const DisplayID display = displays->front().id;
  auto before = plat::wallpapers().picture(display);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->kind, DesktopPicture::Kind::Drawn);
  // The callback holds a reference to this counter, so it is declared before the token and
  // outlives it.
  int heard = 0;
  plat::Token watch = plat::wallpapers().watch([&] { ++heard; });
  ASSERT_TRUE(set("#2050a0"));
  EXPECT_TRUE(desk_->waitFor([&] { return heard > 0; }, 5)) << "the new pixmap was not heard";
  auto after = plat::wallpapers().picture(display);
  ASSERT_TRUE(after);
  // The kind stays Drawn, so the path is what tells the new drawing from the old one.
  EXPECT_NE(after->path, before->path);
  // The drawing's pixels are the new ones.
  auto copied = plat::wallpapers().copy(display, {1300, 800, 8, 8}, 1);
  ASSERT_TRUE(copied && copied->pixels);
  // The mask drops the alpha. No tolerance is needed, since a solid colour reaches the pixmap
  // without lossy encoding.
  EXPECT_EQ((*copied->pixels)[0] & 0xffffff, 0x2050a0u);
  // The watch goes before the counter is cleared; the other way round, a late call could still be
  // counted.
  watch.reset();
  heard = 0;
  ASSERT_TRUE(set("#a05020"));
  // The condition is never true, so this spends the full 0.3 seconds, giving a stray notice time
  // to arrive.
  desk_->waitFor([] { return false; }, 0.3);
  EXPECT_EQ(heard, 0) << "a watch that went hears nothing";
}

TEST_F(X11WallpapersOnX, XfcesPictureRewrittenIsHeardAtOnce) {
  // No root pixmap: the desktop's settings are the source.
  for (const char* property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    pid_t pid = desk_->server().spawn({"xprop", "-root", "-remove", property});
    int status = 0;
    // Each process is waited for, so that no removal is still under way when the picture is first
    // read.
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) GTEST_SKIP() << "no xprop here";
  }
  const std::string settings =
      std::string(std::getenv("XDG_CONFIG_HOME")) + "/xfce4/xfconf/xfce-perchannel-xml";
  std::filesystem::create_directories(settings);
  auto write = [&](const std::string& picture) {
    // The stream is a temporary, closed and flushed at the end of this statement, before the
    // rename. The rename then replaces the file in one step, so a reader sees either the old
    // settings or the new, never half of them.
    std::ofstream(settings + "/xfce4-desktop.xml.new")
        << xfceDesktop(R"(<property name="last-image" type="string" value=")" + picture + R"("/>)");
    std::filesystem::rename(settings + "/xfce4-desktop.xml.new", settings + "/xfce4-desktop.xml");
  };
  write("/pictures/one.png");
  const DisplayID display = plat::screens().activeDisplays()->front().id;
  // Reading before the rewrite matters: anything kept from this answer would show up as a stale
  // path in the last check.
  ASSERT_EQ(plat::wallpapers().picture(display), DesktopPicture{.path = "/pictures/one.png"});
  int heard = 0;
  plat::Token watch = plat::wallpapers().watch([&] { ++heard; });
  write("/pictures/two.png");
  EXPECT_TRUE(desk_->waitFor([&] { return heard > 0; }, 5));
  EXPECT_EQ(plat::wallpapers().picture(display), DesktopPicture{.path = "/pictures/two.png"})
      << "read afresh, not from what was kept";
}

// The covers' render queue reads the displays while the desktop's own thread replaces them.
TEST_F(X11WallpapersOnX, TheDisplaysReadFromAnotherThreadStayWholeWhileTheyChange) {
  // Both are shared with the reader by reference, so the thread must be joined before they go out
  // of scope.
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::thread reader([&] {
    while (!stop) {
      auto displays = plat::screens().activeDisplays();
      double total = 0;
      for (const plat::DisplayInfo& d : displays.value_or(std::vector<plat::DisplayInfo>{}))
        total += d.bounds.w + static_cast<double>(d.uuid.value_or("").size());
      if (total > 0) ++reads;
    }
  });
  // Twelve rounds between one display and two. Waiting for each count lets a change reach the list
  // before the next one undoes it.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(desk_->addDisplay());
    desk_->waitFor([] { return plat::screens().activeDisplays()->size() == 2; }, 5);
    ASSERT_TRUE(desk_->removeDisplay());
    desk_->waitFor([] { return plat::screens().activeDisplays()->size() == 1; }, 5);
  }
  // The flag has to be set before the join, or the reader would loop for ever.
  stop = true;
  reader.join();
  // Without this the test could pass with a reader that never saw a display.
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace vemble::test
