/*
 * Takes the number from errno and its words from the generic category, and sorts a few numbers
 * into failure kinds. The reason is the words alone: the number is not added to it.
 */
#include <cerrno>
#include <system_error>

#include "platform/system_error.h"

std::string SystemErrorText(int code) { return std::generic_category().message(code); }

SystemError LastSystemError(const std::string& context) {
  // Copied before anything else runs here, since building the strings may change errno.
  const int code = errno;
  return SystemErrorOf(context, code);
}

FailureKind KindOfFailure(const SystemError& error) {
  switch (error.code) {
    case ENOSPC:
    case EDQUOT:
      return FailureKind::kNoRoom;
    case EACCES:
    case EPERM:
      return FailureKind::kAccessDenied;
    case EROFS:
      return FailureKind::kReadOnly;
    case ELOOP:
      return FailureKind::kLink;
    default:
      return FailureKind::kOther;
  }
}

std::string Reason(const SystemError& error) { return error.text; }

DeskText ReasonText(const SystemError& error) {
  return error.words.empty() ? DeskText::Bytes(error.text) : error.words;
}
