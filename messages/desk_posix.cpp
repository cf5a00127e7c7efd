#include <cstdlib>

#include "messages/desk.h"

DeskSettings ReadDeskSettings() {
  return PosixDeskSettings([](const char* name) { return std::getenv(name); });
}

// The locale's own bytes suit its screen; the record takes them from UTF-8,
// the character set of every locale that is not GBK and holds Chinese.
std::string PathOnScreen(const std::string& path) { return path; }

std::string PathInRecord(const std::string& path) {
  static const bool gbk_locale = ReadDeskSettings().screen == Charset::kGbk;
  return gbk_locale ? path : PathInGbk(path);
}
