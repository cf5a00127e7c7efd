// Conversion between GBK and UTF-8: the interface's texts and SQLite's in the
// database library, the tool's own lines and the desk's screen or record.
#ifndef DBUPGRADE_GBK_GBK_TEXT_H_
#define DBUPGRADE_GBK_GBK_TEXT_H_

#include <cstddef>
#include <string>

enum class Conversion {
  kDone,
  // The input is not valid in its encoding, or holds a character that the
  // other cannot: the text's own fault.
  kInvalidText,
  // The system's converter could not be opened (no GBK module installed, no
  // file descriptor left): no text converts. The next conversion tries again.
  kNoConverter,
};

// Each leaves `out` unspecified unless it gives kDone. Each throws
// std::bad_alloc when memory runs out, opening the converter included; the
// library's operations catch it.
Conversion GbkToUtf8(const char* text, std::size_t length, std::string* out);
Conversion Utf8ToGbk(const char* text, std::size_t length, std::string* out);

#endif  // DBUPGRADE_GBK_GBK_TEXT_H_
