#include <windows.h>

#include "messages/desk.h"

// A console shows what its output code page can; output that is redirected
// is read in the ANSI code page, as the desk's other programs write it.
DeskSettings ReadDeskSettings() {
  DeskSettings settings;
  settings.chinese_interface = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
  DWORD mode = 0;
  const bool console = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  settings.screen = ChineseCharsetOfCodePage(console ? GetConsoleOutputCP() : GetACP());
  return settings;
}
