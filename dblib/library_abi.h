// What the tool and every database library agree on beyond the classes: the
// factory's exported name and the open modes the tool passes. A library's
// own side, the export and the factory's declaration, is library_export.h.
#ifndef DBUPGRADE_DBLIB_LIBRARY_ABI_H_
#define DBUPGRADE_DBLIB_LIBRARY_ABI_H_

// The export that the tool looks up; its type is CreateDbFn.
inline constexpr char kFactoryName[] = "CreateHalvoDB";

// Open's mode: read-write on an existing file, and the tool's one retry on
// halvodb.dat, read-write creating a missing file.
inline constexpr int kOpenReadWrite = 2;
inline constexpr int kOpenReadWriteCreate = 6;

#endif  // DBUPGRADE_DBLIB_LIBRARY_ABI_H_
