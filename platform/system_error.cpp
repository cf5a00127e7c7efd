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

DeskText DescribeText(const SystemError& error) {
  if (error.context.empty()) {
    return ReasonText(error);
  }
  return DeskText(Msg::kInContext, {{"context", error.context}, {"reason", ReasonText(error)}});
}
