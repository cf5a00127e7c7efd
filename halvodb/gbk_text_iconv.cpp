#include <errno.h>
#include <iconv.h>

#include "halvodb/gbk_text.h"

namespace {

// One conversion descriptor per direction, opened on first use and kept, as
// opening one costs more than converting a statement.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(cd_);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Convert(const char* text, std::size_t length, std::string* out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      return false;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // No input byte takes more than 3 bytes of output: GBK's one-byte euro
    // sign 0x80 takes 3 in UTF-8, a two-byte GBK character at most 3, and a
    // UTF-8 character never more in GBK than in UTF-8.
    out->resize(length * 3 + 1);
    char* in = const_cast<char*>(text);
    std::size_t in_left = length;
    char* to = &(*out)[0];
    std::size_t to_left = out->size();
    if (iconv(cd_, &in, &in_left, &to, &to_left) == static_cast<std::size_t>(-1) ||
        iconv(cd_, nullptr, nullptr, &to, &to_left) == static_cast<std::size_t>(-1)) {
      return false;
    }
    out->resize(out->size() - to_left);
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool GbkToUtf8(const char* text, std::size_t length, std::string* out) {
  static Converter converter("UTF-8", "GBK");
  return converter.Convert(text, length, out);
}

bool Utf8ToGbk(const char* text, std::size_t length, std::string* out) {
  static Converter converter("GBK", "UTF-8");
  return converter.Convert(text, length, out);
}
