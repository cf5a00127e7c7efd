#ifndef DBUPGRADE_DRIVER_PROCESS_H_
#define DBUPGRADE_DRIVER_PROCESS_H_

// Makes a write to a standard output whose reader has gone fail quietly
// instead of ending the process, so the upgrade always runs to its stamps.
void KeepRunningWhenOutputCloses();

#endif  // DBUPGRADE_DRIVER_PROCESS_H_
