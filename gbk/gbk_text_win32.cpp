// The system's code page 936 through UTF-16, held to what glibc's GBK
// (gbk_text_iconv.cpp) takes and gives, so that a statement or a value
// converts alike on both systems. The two differ in two places only
// (gbk_text_test.cpp pins them):
// - code page 936 reads the cells of GBK's user-defined areas, and the other
//   cells that GBK leaves empty, as characters of Unicode's Private Use Area,
//   and writes those back; glibc's GBK holds none of them, so neither does
//   this conversion;
// - glibc drops Unicode's tag characters, U+E0000 to U+E007F, on the way to
//   GBK, where code page 936 has nothing for them; a text is never
//   shortened in silence, so both refuse them.
#include <windows.h>

#include <climits>
#include <new>
#include <string>

#include "gbk/gbk_text.h"

namespace {

constexpr UINT kGbk = 936;

bool IsPrivateUse(wchar_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// A tag character takes a surrogate pair: U+DB40, then U+DC00 to U+DC7F.
bool IsTagAt(const std::wstring& text, std::size_t at) {
  return text[at] == 0xDB40 && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
         text[at + 1] <= 0xDC7F;
}

// One call of the system's conversion takes at most INT_MAX bytes: a longer
// text is treated as one that memory cannot hold.
int CallLength(std::size_t length) {
  if (length > static_cast<std::size_t>(INT_MAX)) {
    throw std::bad_alloc();
  }
  return static_cast<int>(length);
}

Conversion Failure() {
  switch (GetLastError()) {
    case ERROR_NO_UNICODE_TRANSLATION:
      return Conversion::kInvalidText;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      throw std::bad_alloc();
    default:
      return Conversion::kNoConverter;
  }
}

Conversion ToUtf16(UINT code_page, const char* text, std::size_t length, std::wstring* wide) {
  const int in = CallLength(length);
  const int needed = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, in, nullptr, 0);
  if (needed == 0) {
    return Failure();
  }
  wide->resize(static_cast<std::size_t>(needed));
  if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, in, &(*wide)[0], needed) == 0) {
    return Failure();
  }
  return Conversion::kDone;
}

// To code page 936 without best fit: a character that it cannot hold fails
// the text, as in glibc, instead of becoming a question mark or a look-alike.
Conversion FromUtf16(UINT code_page, const std::wstring& wide, std::string* out) {
  const int in = CallLength(wide.size());
  const DWORD flags = code_page == kGbk ? WC_NO_BEST_FIT_CHARS : 0;
  BOOL defaulted = FALSE;
  BOOL* used_default = code_page == kGbk ? &defaulted : nullptr;
  const int needed =
      WideCharToMultiByte(code_page, flags, wide.data(), in, nullptr, 0, nullptr, used_default);
  if (needed == 0) {
    return Failure();
  }
  out->resize(static_cast<std::size_t>(needed));
  if (WideCharToMultiByte(code_page, flags, wide.data(), in, &(*out)[0], needed, nullptr,
                          used_default) == 0) {
    return Failure();
  }
  return defaulted ? Conversion::kInvalidText : Conversion::kDone;
}

}  // namespace

Conversion GbkToUtf8(const char* text, std::size_t length, std::string* out) {
  if (!IsValidCodePage(kGbk)) {
    return Conversion::kNoConverter;
  }
  if (length == 0) {
    out->clear();
    return Conversion::kDone;
  }
  std::wstring wide;
  const Conversion read = ToUtf16(kGbk, text, length, &wide);
  if (read != Conversion::kDone) {
    return read;
  }
  for (const wchar_t c : wide) {
    if (IsPrivateUse(c)) {
      return Conversion::kInvalidText;
    }
  }
  return FromUtf16(CP_UTF8, wide, out);
}

Conversion Utf8ToGbk(const char* text, std::size_t length, std::string* out) {
  if (!IsValidCodePage(kGbk)) {
    return Conversion::kNoConverter;
  }
  std::wstring wide;
  if (length != 0) {
    const Conversion read = ToUtf16(CP_UTF8, text, length, &wide);
    if (read != Conversion::kDone) {
      return read;
    }
  }
  for (std::size_t at = 0; at < wide.size(); ++at) {
    if (IsTagAt(wide, at) || IsPrivateUse(wide[at])) {
      return Conversion::kInvalidText;
    }
  }
  if (wide.empty()) {
    out->clear();
    return Conversion::kDone;
  }
  return FromUtf16(kGbk, wide, out);
}
