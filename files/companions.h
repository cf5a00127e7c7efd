// The files that the library's engine keeps beside a database while it works
// on it: its rollback journal, its write-ahead log and that log's
// shared-memory index.
#ifndef DBUPGRADE_FILES_COMPANIONS_H_
#define DBUPGRADE_FILES_COMPANIONS_H_

constexpr char kJournalSuffix[] = "-journal";

constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// Those that hold the database's changes, and so go with its copy and are
// moved aside when it is put back; the shared-memory index holds none, and
// the engine of any program that has the log open keeps it.
constexpr const char* kChangeCompanionSuffixes[] = {"-journal", "-wal"};

#endif  // DBUPGRADE_FILES_COMPANIONS_H_
