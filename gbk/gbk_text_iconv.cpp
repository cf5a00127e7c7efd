#include <errno.h>
#include <iconv.h>

#include <new>

#include "gbk/gbk_text.h"

namespace {

const iconv_t kNotOpen = reinterpret_cast<iconv_t>(-1);

// One conversion descriptor per direction, opened on first use and kept, as
// opening one costs more than converting a statement. An open that failed,
// for want of memory say, is tried again by the next conversion.
class Converter {
 public:
  // `most_per_byte`: the most output bytes that one input byte can give.
  Converter(const char* to, const char* from, std::size_t most_per_byte)
      : to_(to), from_(from), most_per_byte_(most_per_byte) {}
  ~Converter() {
    if (cd_ != kNotOpen) {
      iconv_close(cd_);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  Conversion Convert(const char* text, std::size_t length, std::string* out) {
    if (cd_ == kNotOpen) {
      cd_ = iconv_open(to_, from_);
      if (cd_ == kNotOpen) {
        if (errno == ENOMEM) {
          throw std::bad_alloc();
        }
        return Conversion::kNoConverter;
      }
    }
    // No string could hold the room that so long a text might take.
    if (length > (out->max_size() - 1) / most_per_byte_) {
      throw std::bad_alloc();
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out->resize(length * most_per_byte_ + 1);
    char* in = const_cast<char*>(text);
    std::size_t in_left = length;
    char* to = &(*out)[0];
    std::size_t to_left = out->size();
    if (iconv(cd_, &in, &in_left, &to, &to_left) == static_cast<std::size_t>(-1) ||
        iconv(cd_, nullptr, nullptr, &to, &to_left) == static_cast<std::size_t>(-1)) {
      return Conversion::kInvalidText;
    }
    out->resize(out->size() - to_left);
    return Conversion::kDone;
  }

 private:
  const char* to_;
  const char* from_;
  std::size_t most_per_byte_;
  iconv_t cd_ = kNotOpen;
};

// glibc's converters drop the tag characters U+E0000 to U+E007F (UTF-8 F3 A0
// 80 80 to F3 A0 81 BF) without a word; GBK holds none of them, so a text
// with one is refused as any other that GBK cannot hold, never shortened.
bool HoldsTagCharacter(const char* text, std::size_t length) {
  for (std::size_t i = 0; i + 3 < length; ++i) {
    if (text[i] == '\xf3' && text[i + 1] == '\xa0' &&
        (text[i + 2] == '\x80' || text[i + 2] == '\x81')) {
      return true;
    }
  }
  return false;
}

}  // namespace

Conversion GbkToUtf8(const char* text, std::size_t length, std::string* out) {
  // GBK's one-byte euro sign 0x80 takes 3 bytes in UTF-8, a two-byte GBK
  // character at most 3.
  static Converter converter("UTF-8", "GBK", 3);
  return converter.Convert(text, length, out);
}

Conversion Utf8ToGbk(const char* text, std::size_t length, std::string* out) {
  if (HoldsTagCharacter(text, length)) {
    return Conversion::kInvalidText;
  }
  // A UTF-8 character never takes more bytes in GBK than in UTF-8: a text read
  // back from the database needs no more room than it has there.
  static Converter converter("GBK", "UTF-8", 1);
  return converter.Convert(text, length, out);
}
