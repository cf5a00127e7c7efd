// A database library that needs a DLL the desk lacks (its import library
// says which: halvodb_companion.dll, or a DLL of the Microsoft C++ runtime):
// it fails to load as the client's library does without one of the DLLs it
// needs.
#include "dblib/library_export.h"

extern "C" __declspec(dllimport) DbConnection* OpenCompanion();

extern "C" DbConnection* CreateHalvoDB() { return OpenCompanion(); }
