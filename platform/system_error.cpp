/*
 * Puts together an error and its one-line message from the platform's SystemErrorText and Reason.
 */
#include "platform/system_error.h"

SystemError SystemErrorOf(const std::string& context, int code) {
  return SystemError{context, code, SystemErrorText(code)};
}

std::string Describe(const SystemError& error) {
  return error.context.empty() ? Reason(error) : error.context + ": " + Reason(error);
}
