// The conversion by glibc's iconv: its converter cannot always be opened.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gbk/gbk_text.h"

namespace {

// With no file descriptor left, the system cannot load its GBK converter:
// said apart from a text that does not convert.
bool NoConverterWithNoDescriptorLeft() {
  const int lowest_free = dup(0);
  close(lowest_free);
  const rlimit none_left = {static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
  setrlimit(RLIMIT_NOFILE, &none_left);
  std::string out;
  return GbkToUtf8("a", 1, &out) == Conversion::kNoConverter &&
         Utf8ToGbk("a", 1, &out) == Conversion::kNoConverter;
}

// In a fresh process: the converters are opened once per process and kept.
TEST(GbkTextDeathTest, ConverterThatCannotBeOpenedIsSaidApart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(NoConverterWithNoDescriptorLeft() ? 0 : 1), testing::ExitedWithCode(0),
              "");
}

}  // namespace
