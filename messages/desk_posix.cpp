#include <cstdlib>

#include "messages/desk.h"

DeskSettings ReadDeskSettings() {
  return PosixDeskSettings([](const char* name) { return std::getenv(name); });
}
