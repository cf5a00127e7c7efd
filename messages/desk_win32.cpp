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

// With the code page's own default character for what it cannot hold, and
// without best fit, so that a name never shows as another that looks like
// it; "" when the system cannot convert to the code page at all.
std::string InCodePage(const std::wstring& wide, unsigned code_page) {
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), length,
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return std::string();
  }
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), length, narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

// ASCII as it is, every other character as "?".
std::string AsciiOnly(const std::string& path) {
  std::string ascii;
  for (const char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      ascii += c;
    } else if ((byte & 0xc0) != 0x80) {
      ascii += '?';
    }
  }
  return ascii;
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
  const std::string narrow = InCodePage(Utf16Of(path), code_page);
  return narrow.empty() ? AsciiOnly(path) : narrow;
}

std::string PathOnScreen(const std::string& path) {
  static const unsigned code_page = ScreenCodePage();
  return PathInCodePage(path, code_page);
}

std::string PathInRecord(const std::string& path) { return PathInCodePage(path, kGbk); }
