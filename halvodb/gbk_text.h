// Conversion between the interface's GBK texts and SQLite's UTF-8.
#ifndef DBUPGRADE_HALVODB_GBK_TEXT_H_
#define DBUPGRADE_HALVODB_GBK_TEXT_H_

#include <cstddef>
#include <string>

// Each returns false, leaving `out` unspecified, when the input is not valid
// in its encoding or holds a character that the other cannot. Each throws
// std::bad_alloc when memory runs out; the library's operations catch it.
bool GbkToUtf8(const char* text, std::size_t length, std::string* out);
bool Utf8ToGbk(const char* text, std::size_t length, std::string* out);

#endif  // DBUPGRADE_HALVODB_GBK_TEXT_H_
