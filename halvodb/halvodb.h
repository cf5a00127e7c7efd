// A database library over SQLite with the client's interface, for machines
// without the client's own halvodb.dll. Its choices:
//
// - Open(name, 1, mode, 0, 0): `mode` is a set of bits, 2 read-write,
//   4 create; the accepted sets are the tool's 2 and 6 (read-write, creating
//   a missing file). Any other set, 1 (read-only) among them, a null name or
//   a connection that is already open fails. Asking for read-write on a file
//   that can only be read fails rather than quietly opening it read-only.
//   The file's header is read at once (kOpenReadStatement), so a file that is
//   not a database fails here, untouched (a copy cut short too, when its
//   header records the size it should have), and a hot journal left by a
//   crashed client is rolled back by this first read. A file that another
//   process keeps from being read (an exclusive lock, or one about to be
//   taken) past the busy timeout fails with SQLITE_BUSY, as its version could
//   not be read either. A file that another process only writes to (a
//   reserved lock) opens and reads; its first write then waits out the busy
//   timeout. A failed open leaves nothing open and creates no file.
// - Texts cross the interface as GBK (code page 936) and are converted to
//   UTF-8 inside, so the files are ordinary UTF-8 SQLite databases. A
//   statement that is not valid GBK fails without being run; a text that GBK
//   cannot hold comes back from GetString as null.
// - Execute runs every statement of its text. Query runs the first and hands
//   out a result standing on its first row, or at its end; nothing is handed
//   out when it fails. GetString stays valid until Release; SQL NULL, a column
//   out of range or a result without a row give null, and GetInt gives 0
//   (values beyond 32 bits saturate).
// - A busy timeout of kBusyTimeoutMs, so a client holding the file for a
//   moment does not fail the open or every statement.
// - halvodb_testing, built for tests only, is this library with switches
//   that bring about faults on request (test_switches_env.cpp).
// - Fail-stop: once the engine fails on an open connection for a reason that
//   is not the statement's own, every later Execute and Query on it fails at
//   once with that first code, touching nothing, until Close (which still
//   closes). The reasons, by SQLite's primary result code: a lock held past
//   the busy timeout (SQLITE_BUSY, SQLITE_LOCKED); memory (SQLITE_NOMEM,
//   also when GetString cannot copy a text out); the file, its journal or
//   the disk (SQLITE_IOERR, a write past the file-size limit among them,
//   SQLITE_FULL, SQLITE_CANTOPEN, SQLITE_READONLY, SQLITE_PERM,
//   SQLITE_PROTOCOL, SQLITE_NOLFS); a damaged file (SQLITE_CORRUPT,
//   SQLITE_NOTADB); a library that cannot work here (SQLITE_INTERNAL: no
//   GBK converter). Each statement being its own transaction, the file stays
//   as the fault found it, and the tool's stamp, refused too, keeps the old
//   version, so the next run repeats the steps. The statement's own failures
//   (no such table or column, a duplicate column, a constraint, bad syntax,
//   a text that is not GBK) leave later statements to run as before.
// - Every operation on a connection that is not open fails (nonzero, no
//   result handed out). Failures return SQLite's result codes.
#ifndef DBUPGRADE_HALVODB_HALVODB_H_
#define DBUPGRADE_HALVODB_HALVODB_H_

#include "dblib/library_export.h"

// The benchmark's replay by the sqlite3 shell reads these two from here.
constexpr int kBusyTimeoutMs = 3000;
constexpr char kOpenReadStatement[] = "SELECT count(*) FROM sqlite_master";

#endif  // DBUPGRADE_HALVODB_HALVODB_H_
