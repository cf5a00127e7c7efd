#include "files/plain_name.h"

bool IsPlainName(const std::string& text) {
  if (text.empty() || text == "." || text == "..") {
    return false;
  }
  for (const char c : text) {
    // ASCII alone, whatever the locale says a letter is.
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) {
      return false;
    }
  }
  return true;
}
