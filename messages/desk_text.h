// A text that the tool says: messages of the table (message_table.h), with
// their variable parts; bytes from outside, such as the system's words,
// which are shown as they came; and paths and names from the system, which
// are written in the character set of where they go. Kept as such until it
// is written, so that one text goes to the screen in the desk's language and
// character set and to the record in GBK.
#ifndef DBUPGRADE_MESSAGES_DESK_TEXT_H_
#define DBUPGRADE_MESSAGES_DESK_TEXT_H_

#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "messages/message_table.h"

enum class Language { kEnglish, kChinese };

// How a text that holds Chinese is written; English is ASCII, alike in both.
enum class Charset { kUtf8, kGbk };

struct MessageArg;

// How a path from the system is written where a text goes (desk.h); null
// keeps it as it is held.
using PathWriter = std::string (*)(const std::string& path);

class DeskText {
 public:
  DeskText() = default;
  // The message `id` with the parts that its placeholders name.
  DeskText(Msg id, std::initializer_list<MessageArg> args = {});

  // `bytes` from outside, shown as they are in every language.
  static DeskText Bytes(std::string bytes);

  // A path or a name that the system gave, as the tool holds it: on Windows
  // its UTF-16 form as UTF-8, on POSIX its bytes.
  static DeskText Path(std::string path);

  DeskText& operator+=(const DeskText& more);

  bool empty() const { return pieces_.empty(); }

  // The text in `language`, its Chinese words in `charset`, its paths as
  // `write_path` gives them. Should a word not convert, the whole text is
  // given in English.
  std::string In(Language language, Charset charset, PathWriter write_path = nullptr) const;
  std::string English() const { return In(Language::kEnglish, Charset::kUtf8); }

 private:
  struct Piece {
    bool is_message = false;
    bool is_path = false;
    Msg id = Msg::kCount;
    std::string bytes;
    std::vector<MessageArg> args;
  };

  bool AppendTo(std::string* out, Language language, Charset charset, PathWriter write_path) const;

  std::vector<Piece> pieces_;
};

DeskText operator+(DeskText text, const DeskText& more);

// The names of the placeholders of a message's text, in their order.
std::vector<std::string> PlaceholdersOf(const char* text);

// A placeholder's part: another text, bytes from outside, or a number.
struct MessageArg {
  MessageArg(const char* placeholder, DeskText text) : name(placeholder), value(std::move(text)) {}
  MessageArg(const char* placeholder, const std::string& bytes)
      : name(placeholder), value(DeskText::Bytes(bytes)) {}
  MessageArg(const char* placeholder, const char* bytes)
      : name(placeholder), value(DeskText::Bytes(bytes)) {}
  template <typename Number, std::enable_if_t<std::is_integral_v<Number>, int> = 0>
  MessageArg(const char* placeholder, Number number)
      : name(placeholder), value(DeskText::Bytes(std::to_string(number))) {}

  std::string name;
  DeskText value;
};

#endif  // DBUPGRADE_MESSAGES_DESK_TEXT_H_
