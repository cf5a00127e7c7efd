#include <cstdlib>

#include "messages/desk.h"

DeskSettings ReadDeskSettings() {
  return PosixDeskSettings([](const char* name) { return std::getenv(name); });
}

// A name's bytes are in the locale's character set, which its screen shows;
// the record takes them as UTF-8 unless the locale is GBK.
std::string PathOnScreen(const std::string& path) { return path; }

std::string PathInRecord(const std::string& path) {
  static const bool gbk_locale = ReadDeskSettings().screen == Charset::kGbk;
  return gbk_locale ? path : PathInGbk(path);
}
