/*
 * Supplies the Windows line end as a static string nobody frees.
 */
#include "result/line_end.h"

const char* TextLineEnd() { return "\r\n"; }
