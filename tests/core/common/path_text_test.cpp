/*
 * Text becomes a filesystem path byte for byte, and only a NUL is refused, since system calls
 * would end the path there.
 */
#include "common/path_text.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::string_literals;

TEST(PathText, RefusesANulByteAnywhereAndKeepsEverythingElse) {
  // The s suffix keeps the bytes after a NUL, which a plain literal would lose.
  for (const std::string text : {"\0"s, "w.wallet\0/../../x.png"s, "key.png\0.txt"s, "\0/etc/passwd"s, "end\0"s}) {
    const auto path = path_from_text(text);
    ASSERT_FALSE(path) << testing::PrintToString(text);
    EXPECT_EQ(path.error(), "Path cannot contain a NUL byte.");
  }
  // No trimming or normalising: the path names exactly the text's bytes.
  for (const std::string text : {""s, " a/../b.wallet "s, "/tmp/caf\xc3\xa9\xff"s, "relative"s}) {
    const auto path = path_from_text(text);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(path->native(), text);
  }
}

}  // namespace
}  // namespace qv
