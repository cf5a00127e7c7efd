// Text from outside the tool (the command line) as the tool's one-line
// messages and the record's header show it.
#ifndef DBUPGRADE_RUNNER_SHOWN_TEXT_H_
#define DBUPGRADE_RUNNER_SHOWN_TEXT_H_

#include <string>

// `text`'s bytes as they are, but each control byte (below 0x20, and 0x7f)
// as \xNN, so that it can neither end the line nor start another.
std::string ShownOnOneLine(const char* text);

#endif  // DBUPGRADE_RUNNER_SHOWN_TEXT_H_
