#include "driver/start_version.h"

#include <limits>

namespace {

// The C locale's white space, spelled out so that no locale setting changes it.
bool IsCLocaleSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<std::int32_t> ParseStartVersion(const char* text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  while (IsCLocaleSpace(*text)) {
    ++text;
  }
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  // One past INT32_MAX is the magnitude of INT32_MIN; accumulation stops there.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  const char* const digits = text;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (magnitude < kLimit) {
      magnitude = magnitude * 10 + (*text - '0');
    }
  }
  if (text == digits) {
    return std::nullopt;
  }
  if (magnitude > kLimit) {
    magnitude = kLimit;
  }
  if (negative) {
    return static_cast<std::int32_t>(-magnitude);
  }
  if (magnitude == kLimit) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(magnitude);
}
