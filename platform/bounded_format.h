// Formatting into a buffer of fixed size that says when the text did not fit.
#ifndef DBUPGRADE_PLATFORM_BOUNDED_FORMAT_H_
#define DBUPGRADE_PLATFORM_BOUNDED_FORMAT_H_

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#if defined(__GNUC__)
#define DBUPGRADE_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define DBUPGRADE_PRINTF_FORMAT(format_index, first_arg)
#endif

// Formats as snprintf does into `buffer` of `size` bytes; false, and `buffer`
// empty, when the C library fails or the text would be cut to fit.
inline bool FormatWhole(char* buffer, std::size_t size, const char* format, ...)
    DBUPGRADE_PRINTF_FORMAT(3, 4);

inline bool FormatWhole(char* buffer, std::size_t size, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  const bool whole = length >= 0 && static_cast<std::size_t>(length) < size;
  if (!whole && size > 0) {
    buffer[0] = '\0';
  }
  return whole;
}

#endif  // DBUPGRADE_PLATFORM_BOUNDED_FORMAT_H_
