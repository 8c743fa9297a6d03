/*
 * Table-driven checks of path handling as pure text. Literal paths go to standardizePath along
 * with a home directory passed as an argument, so results don't depend on who runs the test. The
 * same kind of input goes to rootedPathComponents, which returns the names below the root instead
 * of a string.
 */
#include <gtest/gtest.h>

#include "base/Path.h"

#include <string>
#include <vector>

namespace vemble::plat {
namespace {

// A ".." cancels the name before it. With nothing left to cancel it is dropped at the root but
// kept in a relative path: "/../../x" gives "/x", while "a/../.." gives "..".
TEST(StandardizePath, ResolvesHomeDotsAndSlashesTextually) {
  const char* home = "/home/ann";
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"~", "/home/ann"},
      {"~/", "/home/ann"},
      {"~/Projects/site/", "/home/ann/Projects/site"},
      {"~/../bob", "/home/bob"},
      {"~ann/x", "~ann/x"},  // another user's home is not expanded
      {"/a/~/b", "/a/~/b"},
      {"/", "/"},
      {"//", "/"},
      {"/a//b///c/", "/a/b/c"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/..", "/a"},
      {"/a/b/../..", "/"},
      {"/..", "/"},
      {"/../../x", "/x"},
      {"/a/.../b", "/a/.../b"},
      {"a/b/../c", "a/c"},
      {"./a", "a"},
      {"../a", "../a"},
      {"a/../..", ".."},
      {"a/..", "."},
      {".", "."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(standardizePath(c.path, home), c.expected) << c.path;
}

TEST(StandardizePath, HomeIsTakenAsGiven) {
  // The trailing slash of the home directory must not double up in the result.
  EXPECT_EQ(standardizePath("~/x", "/home/ann/"), "/home/ann/x");
  EXPECT_EQ(standardizePath("~", "/"), "/");
  // With no known home, "~" stays as written rather than becoming the root.
  EXPECT_EQ(standardizePath("~/x", ""), "~/x");
}

TEST(RootedPathComponents, ReadsEveryPathFromTheRoot) {
  using Parts = std::vector<std::string>;
  struct Case {
    const char* path;
    Parts expected;
  } cases[] = {
      {"/", {}},
      {"", {}},
      {"/a//b/./c/", {"a", "b", "c"}},
      {"/a/b/../c", {"a", "c"}},
      {"/../x", {"x"}},
      {"a/../..", {}},  // relative paths resolve from the root too: nothing above it
      {"a/b", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rootedPathComponents(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace vemble::plat
