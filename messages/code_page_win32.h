// A path from the system in one of Windows' code pages.
#ifndef DBUPGRADE_MESSAGES_CODE_PAGE_WIN32_H_
#define DBUPGRADE_MESSAGES_CODE_PAGE_WIN32_H_

#include <string>

// `path`, UTF-8, in `code_page`: as it is in UTF-8 (65001), as PathInGbk
// gives it in GBK (936), else through the system with the code page's
// default character for each character that it cannot hold; its ASCII with
// "?" for every other character where the system has no such code page.
std::string PathInCodePage(const std::string& path, unsigned code_page);

#endif  // DBUPGRADE_MESSAGES_CODE_PAGE_WIN32_H_
