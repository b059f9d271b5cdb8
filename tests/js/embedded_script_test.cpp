#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "calvory/platform_settings.h"
#include "scripts/desktop_bridge_script.h"

namespace {

TEST(EmbeddedPageScript, IsTheBuiltFileWithTheDomainFilledIn) {
  std::ifstream in(CALVORY_PAGE_SCRIPT_FILE, std::ios::binary);
  ASSERT_TRUE(in) << CALVORY_PAGE_SCRIPT_FILE;
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string_view text = calvory::scripts::desktop_bridge_script();

  EXPECT_TRUE(text == file);  // not EXPECT_EQ: a mismatch would print kilobytes of script
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("'" + std::string(calvory::platform::kDomain) + "'"), std::string::npos);
  EXPECT_EQ(text.find("@VEBRO_"), std::string::npos);
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

}  // namespace
