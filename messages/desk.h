// The desk's language and the character set of its screen, read once: the
// tool's own lines are Chinese where the desk's user interface is Chinese and
// its screen can show Chinese, English otherwise. Nothing else depends on
// them: no locale or code page is set, and the report on standard output
// keeps its bytes.
#ifndef DBUPGRADE_MESSAGES_DESK_H_
#define DBUPGRADE_MESSAGES_DESK_H_

#include <functional>
#include <optional>
#include <string>

#include "messages/desk_text.h"

// What the system says of the desk.
struct DeskSettings {
  bool chinese_interface = false;
  std::optional<Charset> screen;  // none when the screen cannot show Chinese
};

// The system's settings (desk_posix.cpp, desk_win32.cpp): on Windows the
// user's interface language, and the console's output code page, or the
// ANSI code page when standard error is no console; on POSIX the locale's
// names in the environment.
DeskSettings ReadDeskSettings();

// POSIX: the interface is Chinese when the first of LC_ALL, LC_MESSAGES and
// LANG that is set starts with "zh"; the screen's character set is that of
// the first of LC_ALL, LC_CTYPE and LANG that is set. `variable` gives a
// variable's value, null when it is not set.
DeskSettings PosixDeskSettings(const std::function<const char*(const char*)>& variable);

// The character set of a locale's name, such as "zh_CN.UTF-8", when it can
// show Chinese: UTF-8, or GBK for GBK, GB18030, GB2312 and EUC-CN, in any
// letter case, with or without "-" or "_". Without a codeset, zh_CN and
// zh_SG stand for GB2312.
std::optional<Charset> ChineseCharsetOfLocale(const std::string& name);

// Windows: code page 936 is GBK, 65001 UTF-8; no other can show Chinese.
std::optional<Charset> ChineseCharsetOfCodePage(unsigned code_page);

struct Desk {
  Language language = Language::kEnglish;
  Charset screen = Charset::kUtf8;
};

// Chinese when the settings ask for it, the screen can show it and the text
// converts to GBK, in which the record always holds it.
Desk DeskOf(const DeskSettings& settings, bool gbk_converts);

// This desk, from ReadDeskSettings at the first call.
const Desk& ThisDesk();

// `text` as the screen shows it, and as the record keeps it: in the screen's
// language, in GBK.
std::string OnScreen(const DeskText& text);
std::string InRecord(const DeskText& text);

// A path from the system (DeskText::Path) as the screen shows it and as the
// record keeps it, each character that their character set cannot hold as
// the system's replacement (desk_posix.cpp, desk_win32.cpp): on Windows
// from its UTF-16 form to the screen's code page and to GBK; on POSIX its
// bytes on the screen, and in the record in GBK from the locale's UTF-8
// (unless that is GBK already).
std::string PathOnScreen(const std::string& path);
std::string PathInRecord(const std::string& path);

// `path`, UTF-8, in GBK: each character that GBK cannot hold, and each byte
// that is no part of a UTF-8 character, as "?", as the system's conversion
// replaces them.
std::string PathInGbk(const std::string& path);

#endif  // DBUPGRADE_MESSAGES_DESK_H_
