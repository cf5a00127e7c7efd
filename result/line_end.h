// How a line of text ends in a file that the desk's own programs read: CR LF
// on Windows, where a batch file's `set /p` reads up to it; LF elsewhere.
#ifndef DBUPGRADE_RESULT_LINE_END_H_
#define DBUPGRADE_RESULT_LINE_END_H_

const char* TextLineEnd();

#endif  // DBUPGRADE_RESULT_LINE_END_H_
