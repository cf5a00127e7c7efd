// The one error type of the platform layers (the library's loading, the run
// record and the guard): what failed, the system's number and its own words.
#ifndef DBUPGRADE_PLATFORM_SYSTEM_ERROR_H_
#define DBUPGRADE_PLATFORM_SYSTEM_ERROR_H_

#include <string>

#include "messages/desk_text.h"

struct SystemError {
  // What the failed call was about, such as a file's path; may be empty.
  std::string context;
  // errno, or GetLastError(); 0 for a reason that the tool finds itself.
  int code = 0;
  // The system's words for `code`, or the tool's own where the system has
  // none or would mislead.
  std::string text;
  // The tool's own words from the message table, when they are the reason:
  // `text` then holds them in English.
  DeskText words{};
  // The tool's own words for what failed, when that is no path: `context`
  // then holds them in English.
  DeskText context_words{};
};

// A failure that the tool's own `words` tell.
SystemError SystemErrorInWords(const std::string& context, int code, const DeskText& words);

// `error`, about what the tool's own words `context` name.
SystemError AboutWhatWordsName(SystemError error, const DeskText& context);

// What kind of failure `error` is, as far as the system's number tells.
enum class FailureKind { kOther, kNoRoom, kAccessDenied, kReadOnly, kLink };
FailureKind KindOfFailure(const SystemError& error);

// The system's words for `code`, as a clause to go inside a message (no line
// end, no final full stop): strerror's on POSIX; on Windows FormatMessageW's,
// in the code page of the desk's other texts, with any "%1" left as it is.
std::string SystemErrorText(int code);

// The failure of the system call that has just failed (errno, or
// GetLastError()), with the system's words for it.
SystemError LastSystemError(const std::string& context);

SystemError SystemErrorOf(const std::string& context, int code);

// The reason as messages give it: the text, on Windows followed by
// "(error <code>)" when the system gave a number.
std::string Reason(const SystemError& error);

// "<context>: <reason>", or the reason alone when there is no context.
std::string Describe(const SystemError& error);

// Reason and Describe in the desk's language: the tool's own words as the
// desk reads them, the system's as they came.
DeskText ReasonText(const SystemError& error);
DeskText DescribeText(const SystemError& error);

#endif  // DBUPGRADE_PLATFORM_SYSTEM_ERROR_H_
