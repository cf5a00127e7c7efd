// The guard that lets one run at a time into a folder, since copies started
// together would each read the old version and insert the steps' rows twice:
// the exclusive lock on the run record, held from before the library is
// loaded until the run ends, and released by the system when a holder dies;
// where no record can be kept, the folder's own guard. While another run
// holds it, each says on standard error which (from its header) and waits.
// When no guard at all can be had, each says why in one line and returns
// that it has none; the caller ends the run without touching anything.
#ifndef DBUPGRADE_CLIENT_FOLDER_RUN_GUARD_H_
#define DBUPGRADE_CLIENT_FOLDER_RUN_GUARD_H_

#include <string>

#include "client_folder/record_file.h"
#include "platform/system_error.h"

// Opens the record for writing, making it when missing, and takes its lock.
// A record deleted or replaced while its holder ran is let go for the one its
// name leads to now. kNoHandle, with the reason, when it cannot be opened or
// locked: no record can be kept.
SystemHandle LockWritableRecord(SystemError* why_not_kept);

// When no record can be kept: says so once, then takes the lock of an
// existing record that can be read, as every run takes it, and the folder's
// guard, as runs that find no record at all take it; both in this order, so
// no two copies wait on each other. `*readable_record` is that record when it
// could be opened, locked or not, else kNoHandle.
[[nodiscard]] bool GuardWithoutRecord(const SystemError& why_not_kept,
                                      SystemHandle* readable_record);

// The guard as a run takes it, but making no file: the lock of an existing
// record (read access is enough), else the folder's own guard.
[[nodiscard]] bool GuardMakingNoFile();

#endif  // DBUPGRADE_CLIENT_FOLDER_RUN_GUARD_H_
