// Points at which a testing build of this library can bring about faults on
// request; in the shipped library they do nothing.
#ifndef DBUPGRADE_HALVODB_TEST_SWITCHES_H_
#define DBUPGRADE_HALVODB_TEST_SWITCHES_H_

struct sqlite3;

// Called once a file is open, its busy timeout set, before its header is read.
void OnOpened(sqlite3* db);

// Called at the start of each Execute and each Query.
void OnExecute();
void OnQuery();

// Called once a Close has closed its file.
void OnClosed();

#endif  // DBUPGRADE_HALVODB_TEST_SWITCHES_H_
