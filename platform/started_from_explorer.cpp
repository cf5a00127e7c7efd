/*
 * Judges gathered facts without system calls, so a caller can first try a presumed visible window.
 */
#include "platform/started_from_explorer.h"

#include <cctype>

namespace {

bool NamedExplorer(const std::string& name) {
  static const char kExplorer[] = "explorer.exe";
  // 13 bytes less the terminating null: 12.
  if (name.size() != sizeof kExplorer - 1) {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Without the cast, UTF-8 bytes above 127 could reach tolower as negative values, which is
    // undefined.
    if (std::tolower(static_cast<unsigned char>(name[i])) != kExplorer[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool WaitsForAKeyAtTheEnd(const ConsoleStart& start) {
  return start.input_is_console && start.console_processes == 1 && start.window_visible &&
         NamedExplorer(start.parent_name);
}
