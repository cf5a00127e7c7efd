// For the database libraries, not the tool: how a library exports its
// factory, and the factory's declaration, held to the type the tool calls it
// by. The name and the modes the tool passes come with it.
#ifndef DBUPGRADE_DBLIB_LIBRARY_EXPORT_H_
#define DBUPGRADE_DBLIB_LIBRARY_EXPORT_H_

#include <type_traits>

#include "dblib/database.h"
#include "dblib/library_abi.h"

#if defined(_WIN32)
#define HALVODB_EXPORT __declspec(dllexport)
#else
#define HALVODB_EXPORT __attribute__((visibility("default")))
#endif

// Defined by each library.
extern "C" HALVODB_EXPORT DbConnection* CreateHalvoDB();
static_assert(std::is_same<decltype(&CreateHalvoDB), CreateDbFn>::value,
              "the factory must have the type the tool calls it by");

#endif  // DBUPGRADE_DBLIB_LIBRARY_EXPORT_H_
