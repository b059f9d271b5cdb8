/*
 * Pins the path functions as pure text operations; resolve even takes the working directory as an
 * argument, so results do not depend on where the tests run.
 */
#include <gtest/gtest.h>

#include "core/internal.h"

namespace fw::core::path {
namespace {

TEST(framework_path, LexicalOperations) {
  struct Case {
    const char* in;
    const char* base;
    const char* dir;
    const char* ext;
    const char* norm;
  };
  // normalize turns "a//b/./c/../d" into "a/b/d", since ".." removes c, while dirname cuts the
  // same text without tidying it.
  const Case cases[] = {
      {"/a/b/c.txt", "c.txt", "/a/b", ".txt", "/a/b/c.txt"},
      {"/a/b/", "b", "/a", "", "/a/b/"},
      {"a", "a", ".", "", "a"},
      {"/", "", "/", "", "/"},
      {"", "", ".", "", "."},
      {".bashrc", ".bashrc", ".", "", ".bashrc"},
      {"a//b/./c/../d", "d", "a//b/./c/..", "", "a/b/d"},
      {"/../x", "x", "/..", "", "/x"},
      {"../../x", "x", "../..", "", "../../x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(basename(c.in), c.base) << c.in;
    EXPECT_EQ(dirname(c.in), c.dir) << c.in;
    EXPECT_EQ(extname(c.in), c.ext) << c.in;
    EXPECT_EQ(normalize(c.in), c.norm) << c.in;
  }
  EXPECT_EQ(basename("/a/c.txt", ".txt"), "c");
  // A suffix that is the whole name is kept, so the result is not empty.
  EXPECT_EQ(basename("/a/.txt", ".txt"), ".txt");
  EXPECT_TRUE(is_absolute("/x"));
  EXPECT_FALSE(is_absolute("x/"));
  EXPECT_EQ(join({"a", "", "b/", "../c"}), "a/c");
  EXPECT_EQ(join({}), ".");
  // The last absolute part wins: "/b" discards both "a" and the working directory.
  EXPECT_EQ(resolve({"a", "/b", "c/"}, "/cwd"), "/b/c");
  EXPECT_EQ(resolve({"a", ".."}, "/cwd"), "/cwd");
  EXPECT_EQ(resolve({}, "/cwd/"), "/cwd");
}

}  // namespace
}  // namespace fw::core::path
