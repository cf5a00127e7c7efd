/*
 * Takes the number from GetLastError, asks the system for its words in UTF-16 and narrows them to
 * the ANSI code page. A reason is then put together from words and number, where 0 means that
 * there is no system number to show.
 */
#include <windows.h>

#include "platform/system_error.h"

namespace {

// A code as the system numbers it: GetLastError()'s DWORD.
std::string Number(int code) { return std::to_string(static_cast<DWORD>(code)); }

}  // namespace

std::string SystemErrorText(int code) {
  wchar_t* text = nullptr;
  // The system allocates the text itself and stores its address through the cast pointer, so each
  // way out has to give it to LocalFree, which also takes null.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) {
    LocalFree(text);
    return std::string();
  }
  // The text ends with a full stop (an ideographic one in Chinese) and a line end.
  while (length > 0 &&
         (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' ' ||
          text[length - 1] == L'.' || text[length - 1] == L'\x3002')) {
    --length;
  }
  const int wide_length = static_cast<int>(length);
  // This call only counts the bytes. The length is passed in, so no NUL is counted or written; a
  // length of 0 makes the call return 0, and the result is empty.
  const int size = WideCharToMultiByte(CP_ACP, 0, text, wide_length, nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  WideCharToMultiByte(CP_ACP, 0, text, wide_length, narrow.data(), size, nullptr, nullptr);
  LocalFree(text);
  return narrow;
}

SystemError LastSystemError(const std::string& context) {
  const DWORD code = GetLastError();
  // A DWORD above 0x7FFFFFFF turns negative as an int; Number casts it back, so that it prints as
  // the system gave it.
  return SystemErrorOf(context, static_cast<int>(code));
}

FailureKind KindOfFailure(const SystemError& error) {
  switch (error.code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FailureKind::kNoRoom;
    case ERROR_ACCESS_DENIED:
      return FailureKind::kAccessDenied;
    case ERROR_WRITE_PROTECT:
      return FailureKind::kReadOnly;
    case ERROR_CANT_RESOLVE_FILENAME:
      return FailureKind::kLink;
    default:
      return FailureKind::kOther;
  }
}

std::string Reason(const SystemError& error) {
  if (error.code == 0) {
    return error.text;
  }
  if (error.text.empty()) {
    return "error " + Number(error.code);
  }
  // The text "Access is denied" with code 5 gives "Access is denied (error 5)".
  return error.text + " (error " + Number(error.code) + ")";
}

DeskText ReasonText(const SystemError& error) {
  const DeskText reason = error.words.empty() ? DeskText::Bytes(error.text) : error.words;
  if (error.code == 0) {
    return reason;
  }
  if (error.text.empty()) {
    return DeskText(Msg::kErrorNumber, {{"code", Number(error.code)}});
  }
  return DeskText(Msg::kWithErrorNumber, {{"reason", reason}, {"code", Number(error.code)}});
}
