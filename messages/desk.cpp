/*
 * Settles in which language and character set the tool's lines appear, then writes texts
 * accordingly. The system's settings reach ThisDesk through ReadDeskSettings; DeskOf combines them
 * with a trial conversion into one Desk, kept for the rest of the process. OnScreen and InRecord
 * share its language, but InRecord asks for GBK whatever the screen uses.
 */
#include "messages/desk.h"

#include "gbk/gbk_text.h"

namespace {

// The first variable of `names` that is set and not empty, "" when none is.
std::string FirstSet(const std::function<const char*(const char*)>& variable,
                     std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = variable(name);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return std::string();
}

// Lower case, without "-" and "_": "UTF-8", "utf8" and "UTF_8" alike.
std::string Folded(const std::string& text) {
  std::string folded;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      folded += static_cast<char>(c - 'A' + 'a');
    } else if (c != '-' && c != '_') {
      folded += c;
    }
  }
  return folded;
}

// The length of the UTF-8 character at `at` by its bytes' form, 0 when
// they form none (the converter judges the rest: overlong forms, surrogates).
std::size_t Utf8CharacterLength(const std::string& text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xe0) == 0xc0 ? 2
                             : (lead & 0xf0) == 0xe0 ? 3
                             : (lead & 0xf8) == 0xf0 ? 4
                                                     : 0;
  // The subtraction cannot wrap while `at` lies within the text, as the loop in PathInGbk ensures.
  // A character cut off by the end of the text counts as none.
  if (length == 0 || text.size() - at < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) {
      return 0;
    }
  }
  return length;
}

}  // namespace

DeskSettings PosixDeskSettings(const std::function<const char*(const char*)>& variable) {
  DeskSettings settings;
  // With no variable set the empty string does not match, so the interface is not Chinese. Only
  // two letters are compared, so zh_TW counts as well.
  settings.chinese_interface =
      FirstSet(variable, {"LC_ALL", "LC_MESSAGES", "LANG"}).compare(0, 2, "zh") == 0;
  settings.screen = ChineseCharsetOfLocale(FirstSet(variable, {"LC_ALL", "LC_CTYPE", "LANG"}));
  return settings;
}

std::optional<Charset> ChineseCharsetOfLocale(const std::string& name) {
  // A modifier is cut off first: "zh_CN.GB18030@stroke" becomes "zh_CN.GB18030", whose codeset
  // folds to "gb18030" and gives GBK. Without "@", find returns npos and the whole name stays.
  const std::string locale = name.substr(0, name.find('@'));
  const std::size_t dot = locale.find('.');
  if (dot == std::string::npos) {
    if (locale == "zh_CN" || locale == "zh_SG") {
      return Charset::kGbk;
    }
    return std::nullopt;
  }
  // Once there is a codeset, the language part no longer matters: "en_US.UTF-8" gives UTF-8 too,
  // and chinese_interface alone tells the language.
  const std::string codeset = Folded(locale.substr(dot + 1));
  if (codeset == "utf8") {
    return Charset::kUtf8;
  }
  if (codeset == "gbk" || codeset == "gb18030" || codeset == "gb2312" || codeset == "euccn") {
    return Charset::kGbk;
  }
  return std::nullopt;
}

std::optional<Charset> ChineseCharsetOfCodePage(unsigned code_page) {
  switch (code_page) {
    case 936:
      return Charset::kGbk;
    case 65001:
      return Charset::kUtf8;
    default:
      return std::nullopt;
  }
}

Desk DeskOf(const DeskSettings& settings, bool gbk_converts) {
  Desk desk;
  // If one condition fails, the desk keeps its defaults, English and UTF-8. The test of `screen`
  // must stand before it is dereferenced.
  if (settings.chinese_interface && settings.screen && gbk_converts) {
    desk.language = Language::kChinese;
    desk.screen = *settings.screen;
  }
  return desk;
}

const Desk& ThisDesk() {
  static const Desk desk = [] {
    const DeskSettings settings = ReadDeskSettings();
    std::string converted;
    const char kChinese[] = "中文";
    // The trial is skipped when the interface is not Chinese, as DeskOf then chooses English
    // anyway. The 1 taken off leaves out the literal's terminating null.
    const bool gbk_converts =
        settings.chinese_interface &&
        Utf8ToGbk(kChinese, sizeof kChinese - 1, &converted) == Conversion::kDone;
    return DeskOf(settings, gbk_converts);
  }();
  return desk;
}

std::string OnScreen(const DeskText& text) {
  return text.In(ThisDesk().language, ThisDesk().screen, PathOnScreen);
}

std::string InRecord(const DeskText& text) {
  return text.In(ThisDesk().language, Charset::kGbk, PathInRecord);
}

std::string PathInGbk(const std::string& path) {
  std::string gbk;
  for (std::size_t at = 0; at < path.size();) {
    // Converting one character at a time confines a failure to that character: "a", a stray byte
    // 0xFF and "中" give "a", "?" and the GBK form of "中".
    const std::size_t length = Utf8CharacterLength(path, at);
    std::string converted;
    if (length != 0 && Utf8ToGbk(path.data() + at, length, &converted) == Conversion::kDone) {
      gbk += converted;
    } else {
      gbk += '?';
    }
    // A malformed byte advances by one, so the loop ends and the next byte gets its own chance; a
    // well-formed character that does not convert is skipped whole, for a single "?".
    at += length != 0 ? length : 1;
  }
  return gbk;
}
