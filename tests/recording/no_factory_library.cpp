// A library that loads but has no CreateHalvoDB, for the tool's start-up check.
#include "dblib/library_export.h"

extern "C" HALVODB_EXPORT int HalvoDBVersion() { return 1; }
