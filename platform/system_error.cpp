/*
 * Builds errors from a number or from words, and turns them into messages both as a plain string
 * and as desk text. Both forms leave the reason, and whether it shows the number, to the
 * platform's Reason and ReasonText.
 */
#include "platform/system_error.h"

SystemError SystemErrorOf(const std::string& context, int code) {
  return SystemError{context, code, SystemErrorText(code)};
}

std::string Describe(const SystemError& error) {
  return error.context.empty() ? Reason(error) : error.context + ": " + Reason(error);
}

SystemError SystemErrorInWords(const std::string& context, int code, const DeskText& words) {
  return SystemError{context, code, words.English(), words};
}

SystemError AboutWhatWordsName(SystemError error, const DeskText& context) {
  error.context = context.English();
  error.context_words = context;
  return error;
}

DeskText DescribeText(const SystemError& error) {
  if (error.context.empty()) {
    return ReasonText(error);
  }
  // A context without words is shown as a path; once AboutWhatWordsName has set the words, they
  // take its place.
  return DeskText(Msg::kInContext,
                  {{"context", error.context_words.empty() ? DeskText::Path(error.context)
                                                           : error.context_words},
                   {"reason", ReasonText(error)}});
}
