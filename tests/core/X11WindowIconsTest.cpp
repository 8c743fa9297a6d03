// Choosing among the pictures a client publishes, and where an icon theme keeps a picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/core/WindowIcons.h"

namespace vemble::X11Core {
namespace {

// A list of square pictures of these sides, each filled with its side.
std::vector<uint32_t> pictures(std::initializer_list<uint32_t> sides) {
  std::vector<uint32_t> out;
  for (uint32_t s : sides) {
    out.push_back(s);
    out.push_back(s);
    out.insert(out.end(), size_t{s} * s, s);
  }
  return out;
}

TEST(X11WindowIcons, ThePictureNearestTheSizeWantedTheLargerOnATie) {
  struct Case {
    std::vector<uint32_t> data;
    int want;
    std::optional<uint32_t> side;
  };
  const Case cases[] = {
      {pictures({16, 128, 48}), 128, 128},
      {pictures({16, 32, 48}), 128, 48},
      {pictures({16, 48}), 32, 48},  // 16 and 48 are as near: the larger
      {pictures({256, 64}), 128, 64},
      {pictures({24}), 128, 24},
      {{}, 128, std::nullopt},
  };
  for (const Case& c : cases) {
    auto pick = nearestIcon(c.data, c.want);
    ASSERT_EQ(pick.has_value(), c.side.has_value());
    if (!pick) continue;
    EXPECT_EQ(pick->width, *c.side);
    EXPECT_EQ(c.data[pick->offset], *c.side) << "the offset is the picture's first pixel";
  }
}

TEST(X11WindowIcons, ABrokenListKeepsOnlyThePicturesBeforeTheBreak) {
  std::vector<uint32_t> data = pictures({16});
  std::vector<uint32_t> truncated = data;
  truncated.insert(truncated.end(), {32, 32, 1, 2, 3});  // 32 × 32 promised, 3 pixels given
  EXPECT_THAT(windowIcons(truncated), ::testing::ElementsAre(WindowIcon{2, 16, 16}));
  std::vector<uint32_t> huge = data;
  huge.insert(huge.end(), {0x10000, 0x10000});  // a size whose pixels would overflow
  EXPECT_EQ(windowIcons(huge).size(), 1u);
  std::vector<uint32_t> empty = {0, 0};
  EXPECT_TRUE(windowIcons(empty).empty());
  std::vector<uint32_t> odd = {5};
  EXPECT_TRUE(windowIcons(odd).empty());
  // A picture given 0 × 4 ends the list even when more follow.
  std::vector<uint32_t> zero = {0, 4};
  std::vector<uint32_t> more = pictures({16});
  zero.insert(zero.end(), more.begin(), more.end());
  EXPECT_TRUE(windowIcons(zero).empty());
}

TEST(X11WindowIcons, PixelsArePremultiplied) {
  EXPECT_EQ(premultiplied(0xFF123456), 0xFF123456u);
  EXPECT_EQ(premultiplied(0x800000FF), 0x80000080u);
  EXPECT_EQ(premultiplied(0x00FFFFFF), 0x00000000u);
  EXPECT_EQ(premultiplied(0x80FF8000), 0x80804000u);
}

TEST(X11WindowIcons, ThemeFoldersNearestTheSizeThenScalable) {
  auto paths = themeIconPaths("/usr/share", "org.example.App", 48);
  ASSERT_GE(paths.size(), 3u);
  EXPECT_EQ(paths[0], "/usr/share/icons/hicolor/48x48/apps/org.example.App.png");
  EXPECT_EQ(paths[1], "/usr/share/icons/hicolor/64x64/apps/org.example.App.png");
  EXPECT_EQ(paths.back(), "/usr/share/icons/hicolor/scalable/apps/org.example.App.svg");
  EXPECT_TRUE(themeIconPaths("/usr/share", "../../etc/passwd", 48).empty());
  EXPECT_TRUE(themeIconPaths("/usr/share", ".hidden", 48).empty());
  EXPECT_TRUE(themeIconPaths("/usr/share", "", 48).empty());
}

}  // namespace
}  // namespace vemble::X11Core
