// The lines that the record and the guard say about the run.
#ifndef DBUPGRADE_MESSAGES_SAY_ON_STDERR_H_
#define DBUPGRADE_MESSAGES_SAY_ON_STDERR_H_

#include <cstdio>
#include <string>

#include "messages/desk.h"

// `line` on standard error, flushed: the Windows C runtime buffers standard
// error when it is not a console.
inline void SayOnStderr(const std::string& line) {
  // A failure has nowhere left to be told; the record takes its lines itself.
  static_cast<void>(std::fputs(line.c_str(), stderr));
  static_cast<void>(std::fflush(stderr));
}

// `line` in the desk's language and its screen's character set.
inline void SayOnStderr(const DeskText& line) { SayOnStderr(OnScreen(line)); }

#endif  // DBUPGRADE_MESSAGES_SAY_ON_STDERR_H_
