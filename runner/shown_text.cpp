/*
 * Copies a null-terminated text byte by byte, spelling control bytes in four characters: a tab
 * becomes \x09.
 */
#include "runner/shown_text.h"

std::string ShownOnOneLine(const char* text) {
  std::string shown;
  for (const char* c = text; *c != '\0'; ++c) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes.
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7f) {
      constexpr char kHexDigits[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHexDigits[byte >> 4];
      shown += kHexDigits[byte & 0xf];
    } else {
      shown += *c;
    }
  }
  return shown;
}
