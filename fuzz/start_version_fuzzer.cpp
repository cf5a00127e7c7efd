// The start-version rule against a plain model of it: white space, one sign
// right before the digits, digits summed in 64 bits and held at a bound far
// past the 32-bit range, then clamped to that range; no start version when no
// digit follows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "driver/start_version.h"

namespace {

std::optional<std::int32_t> Model(const char* text) {
  while (*text != '\0' && std::strchr(" \t\n\v\f\r", *text) != nullptr) {
    ++text;
  }
  std::int64_t sign = 1;
  if (*text == '+' || *text == '-') {
    sign = *text == '-' ? -1 : 1;
    ++text;
  }
  constexpr std::int64_t kBound = std::int64_t{1} << 40;
  std::int64_t value = 0;
  bool digit = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = std::min(value * 10 + (*text - '0'), kBound);
    digit = true;
  }
  if (!digit) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(sign * value, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The argument is a C string: it ends at the first NUL.
  const std::string argument(reinterpret_cast<const char*>(data), size);
  if (ParseStartVersion(argument.c_str()) != Model(argument.c_str())) {
    std::abort();
  }
  return 0;
}
