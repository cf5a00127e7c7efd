// What the tool and every database library agree on beyond the classes: the
// factory's exported name, how a library exports it, and the open modes the
// tool passes.
#ifndef DBUPGRADE_DBLIB_LIBRARY_ABI_H_
#define DBUPGRADE_DBLIB_LIBRARY_ABI_H_

#include <type_traits>

#include "dblib/database.h"

#if defined(_WIN32)
#define HALVODB_EXPORT __declspec(dllexport)
#else
#define HALVODB_EXPORT __attribute__((visibility("default")))
#endif

// The export that the tool looks up.
inline constexpr char kFactoryName[] = "CreateHalvoDB";

// Open's mode: read-write on an existing file, and the tool's one retry on
// halvodb.dat, read-write creating a missing file.
inline constexpr int kOpenReadWrite = 2;
inline constexpr int kOpenReadWriteCreate = 6;

// Defined by each library; declared here so that every definition is held to
// the tool's CreateDbFn.
extern "C" HALVODB_EXPORT DbConnection* CreateHalvoDB();
static_assert(std::is_same<decltype(&CreateHalvoDB), CreateDbFn>::value,
              "the factory must have the type the tool calls it by");

#endif  // DBUPGRADE_DBLIB_LIBRARY_ABI_H_
