// A file or folder name of the tool's own records: no path, no blank, nothing
// that breaks a line, so that it goes into lines and paths as it is.
#ifndef DBUPGRADE_FILES_PLAIN_NAME_H_
#define DBUPGRADE_FILES_PLAIN_NAME_H_

#include <string>

// Letters, digits, '.', '-' and '_' only; neither "." nor "..".
bool IsPlainName(const std::string& text);

#endif  // DBUPGRADE_FILES_PLAIN_NAME_H_
