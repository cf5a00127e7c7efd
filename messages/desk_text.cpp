/*
 * Holds a text as a list of pieces, messages or raw bytes, and turns it into a string only when In
 * is called. AppendTo walks the pieces, copies a message's words up to each placeholder and calls
 * itself for the argument's text, so nested texts come out in the same language and charset. A
 * failed conversion travels back up to In, which starts over in English.
 */
#include "messages/desk_text.h"

#include <cstring>

#include "gbk/gbk_text.h"

namespace {

bool IsNameCharacter(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

// The length of the placeholder "{name}" at `at`, 0 when there is none.
std::size_t PlaceholderAt(const char* at) {
  if (*at != '{') {
    return 0;
  }
  std::size_t length = 1;
  while (IsNameCharacter(at[length])) {
    ++length;
  }
  // The terminating null is no name character, so the scan stops there at the latest. "{pid}"
  // gives 5; "{}" and "{Pid}" give 0 and stay plain words.
  return length > 1 && at[length] == '}' ? length + 1 : 0;
}

// A run of the table's words, UTF-8, in `charset`: English ones are ASCII,
// the same in both.
bool AppendWords(std::string* out, const char* words, std::size_t length, Language language,
                 Charset charset) {
  if (language == Language::kEnglish || charset == Charset::kUtf8) {
    out->append(words, length);
    return true;
  }
  // Converted apart from `out`, so a failed run of words adds nothing to it.
  std::string converted;
  if (Utf8ToGbk(words, length, &converted) != Conversion::kDone) {
    return false;
  }
  *out += converted;
  return true;
}

}  // namespace

DeskText::DeskText(Msg id, std::initializer_list<MessageArg> args) {
  Piece piece;
  piece.is_message = true;
  piece.id = id;
  piece.args.assign(args.begin(), args.end());
  pieces_.push_back(std::move(piece));
}

DeskText DeskText::Bytes(std::string bytes) {
  DeskText text;
  Piece piece;
  piece.bytes = std::move(bytes);
  text.pieces_.push_back(std::move(piece));
  return text;
}

DeskText DeskText::Path(std::string path) {
  DeskText text = Bytes(std::move(path));
  // Bytes has just added exactly one piece, so back() is the path's.
  text.pieces_.back().is_path = true;
  return text;
}

DeskText& DeskText::operator+=(const DeskText& more) {
  pieces_.insert(pieces_.end(), more.pieces_.begin(), more.pieces_.end());
  return *this;
}

DeskText operator+(DeskText text, const DeskText& more) { return text += more; }

std::string DeskText::In(Language language, Charset charset, PathWriter write_path) const {
  std::string out;
  if (AppendTo(&out, language, charset, write_path)) {
    return out;
  }
  // The failed attempt may have left its first words in `out`. The second cannot fail, since
  // AppendWords takes English without converting it, in nested texts too.
  out.clear();
  AppendTo(&out, Language::kEnglish, charset, write_path);
  return out;
}

bool DeskText::AppendTo(std::string* out, Language language, Charset charset,
                        PathWriter write_path) const {
  for (const Piece& piece : pieces_) {
    if (!piece.is_message) {
      *out += piece.is_path && write_path != nullptr ? write_path(piece.bytes) : piece.bytes;
      continue;
    }
    const MessageText& text = TextOf(piece.id);
    const char* words = language == Language::kChinese ? text.chinese : text.english;
    const char* from = words;
    // `from` marks the start of the words not yet written, `at` the place looked at. The loop has
    // no end condition because the terminating null must still pass through the body, to write the
    // last run of words.
    for (const char* at = words;; ++at) {
      const std::size_t placeholder = *at == '\0' ? 0 : PlaceholderAt(at);
      if (*at != '\0' && placeholder == 0) {
        continue;
      }
      if (!AppendWords(out, from, static_cast<std::size_t>(at - from), language, charset)) {
        return false;
      }
      if (*at == '\0') {
        break;
      }
      const std::string name(at + 1, placeholder - 2);
      bool found = false;
      // The first argument of that name wins, and an argument that no placeholder names is
      // ignored.
      for (const MessageArg& arg : piece.args) {
        if (arg.name == name) {
          found = true;
          if (!arg.value.AppendTo(out, language, charset, write_path)) {
            return false;
          }
          break;
        }
      }
      // A placeholder that the caller gave no part for shows as it is, so
      // that the slip is seen.
      if (!found) {
        out->append(at, placeholder);
      }
      // Stops on the closing brace, as the loop's own step goes past it. In "{bits}-bit" the
      // placeholder is 6 long and its name 4; `at` becomes 5 and `from` 6, so "-bit" is written at
      // the end.
      at += placeholder - 1;
      from = at + 1;
    }
  }
  return true;
}

std::vector<std::string> PlaceholdersOf(const char* text) {
  std::vector<std::string> names;
  for (const char* at = text; *at != '\0'; ++at) {
    const std::size_t placeholder = PlaceholderAt(at);
    if (placeholder != 0) {
      names.emplace_back(at + 1, placeholder - 2);
      // The same step as in AppendTo, so both find the same placeholders. A name that occurs twice
      // is listed twice.
      at += placeholder - 1;
    }
  }
  return names;
}
