#include <windows.h>

#include "messages/code_page_win32.h"
#include "messages/desk.h"

namespace {

constexpr unsigned kGbk = 936;

// A console shows what its output code page can; output that is redirected
// is read in the ANSI code page, as the desk's other programs write it.
unsigned ScreenCodePage() {
  DWORD mode = 0;
  const bool console = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  return console ? GetConsoleOutputCP() : GetACP();
}

std::wstring Utf16Of(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(size > 0 ? static_cast<std::size_t>(size) : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

// With the code page's own default character for what it cannot hold;
// best fit is not asked for where the code page allows the choice, so that a
// name never shows as another one that looks like it.
std::string InCodePage(const std::wstring& wide, unsigned code_page, DWORD flags) {
  const int length = static_cast<int>(wide.size());
  const int size =
      WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return std::string();
  }
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

}  // namespace

DeskSettings ReadDeskSettings() {
  DeskSettings settings;
  settings.chinese_interface = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
  settings.screen = ChineseCharsetOfCodePage(ScreenCodePage());
  return settings;
}

std::string PathInCodePage(const std::string& path, unsigned code_page) {
  if (code_page == CP_UTF8 || path.empty()) {
    return path;
  }
  if (code_page == kGbk) {
    return PathInGbk(path);
  }
  const std::wstring wide = Utf16Of(path);
  std::string narrow = InCodePage(wide, code_page, WC_NO_BEST_FIT_CHARS);
  // Some code pages take no flags at all.
  return narrow.empty() ? InCodePage(wide, code_page, 0) : narrow;
}

std::string PathOnScreen(const std::string& path) {
  static const unsigned code_page = ScreenCodePage();
  return PathInCodePage(path, code_page);
}

std::string PathInRecord(const std::string& path) { return PathInCodePage(path, kGbk); }
