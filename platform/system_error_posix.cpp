#include <cerrno>
#include <system_error>

#include "platform/system_error.h"

std::string SystemErrorText(int code) { return std::generic_category().message(code); }

SystemError LastSystemError(const std::string& context) {
  const int code = errno;
  return SystemErrorOf(context, code);
}

std::string Reason(const SystemError& error) { return error.text; }

DeskText ReasonText(const SystemError& error) {
  return error.words.empty() ? DeskText::Bytes(error.text) : error.words;
}
