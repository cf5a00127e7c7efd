/*
 * Builds the shown text byte by byte.
 */
#include "runner/shown_text.h"

#include <cstdio>

std::string ShownOnOneLine(const char* text) {
  std::string shown;
  for (const char* c = text; *c != '\0'; ++c) {
    // As a signed char, a byte from 0x80 up would be negative and count as a control byte.
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += *c;
    }
  }
  return shown;
}
