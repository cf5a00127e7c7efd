// The end of a run, which the driver gives its exit status.
#ifndef DBUPGRADE_CLIENT_FOLDER_RUN_END_H_
#define DBUPGRADE_CLIENT_FOLDER_RUN_END_H_

// Ends the run with `status`: standard output is written out, the record
// gets its closing line and the state its end, the process exits.
[[noreturn]] void EndRun(int status);

#endif  // DBUPGRADE_CLIENT_FOLDER_RUN_END_H_
