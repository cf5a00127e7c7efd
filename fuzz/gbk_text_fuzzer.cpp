// The GBK text conversion of the library and the tool's lines on any bytes:
// nothing crashes or overruns, and a text that converts comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gbk/gbk_text.h"

namespace {

using Convert = Conversion (*)(const char*, std::size_t, std::string*);

void CheckRoundTrip(const std::string& text, Convert there, Convert back) {
  std::string converted;
  if (there(text.data(), text.size(), &converted) != Conversion::kDone) {
    return;
  }
  std::string restored;
  if (back(converted.data(), converted.size(), &restored) != Conversion::kDone ||
      restored != text) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(text, GbkToUtf8, Utf8ToGbk);
  CheckRoundTrip(text, Utf8ToGbk, GbkToUtf8);
  return 0;
}
