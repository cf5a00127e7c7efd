// Stands in for another program on a Windows desk that has a database open,
// through this build's SQLite (the same engine as halvodb.dll, so its share
// modes and locks are a real client's): opens FILE, takes what KIND says,
// prints "locked" and holds it until its standard input ends.
//   hold_database FILE OPEN              open, its schema read, no lock kept
//   hold_database FILE "DEFERRED READING" a transaction that has read: a
//                                        shared lock
//   hold_database FILE IMMEDIATE         a reserved lock: the file is written to
//   hold_database FILE EXCLUSIVE         an exclusive lock
//   hold_database FILE UNSHARED          not SQLite: the file opened for reading
//                                        and writing, shared with nobody
//   hold_database --engine               SQLite's version, its source id and its
//                                        compile options, one a line; nothing held
#include <sqlite3.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool Run(sqlite3* db, const std::string& statement) {
  return sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void WaitForTheEndOfInput() {
  char buffer[64];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
}

int Engine() {
  std::printf("%s\n%s\n", sqlite3_libversion(), sqlite3_sourceid());
  for (int i = 0; const char* option = sqlite3_compileoption_get(i); ++i) {
    std::printf("%s\n", option);
  }
  return 0;
}

int HoldUnshared(const char* file) {
  const HANDLE held = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    static_cast<void>(
        std::fprintf(stderr, "hold_database: cannot open %s (error %lu)\n", file, GetLastError()));
    return 1;
  }
  // Whoever waits for the word would wait for ever without it.
  if (std::printf("locked\n") < 0 || std::fflush(stdout) != 0) {
    return 2;
  }
  WaitForTheEndOfInput();
  CloseHandle(held);
  return 0;
}

}  // namespace

// A message that standard error does not take is lost; the exit status still
// tells the failure.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--engine") == 0) {
    return Engine();
  }
  if (argc != 3) {
    static_cast<void>(std::fprintf(
        stderr,
        "usage: hold_database FILE OPEN|\"DEFERRED READING\"|IMMEDIATE|EXCLUSIVE|UNSHARED\n"));
    return 2;
  }
  const std::string kind = argv[2];
  if (kind == "UNSHARED") {
    return HoldUnshared(argv[1]);
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      !Run(db, "select count(*) from sqlite_master")) {
    static_cast<void>(
        std::fprintf(stderr, "hold_database: cannot open %s: %s\n", argv[1], sqlite3_errmsg(db)));
    return 1;
  }
  const bool in_transaction = kind != "OPEN";
  if (in_transaction) {
    const std::string::size_type blank = kind.find(' ');
    const bool reading = blank != std::string::npos && kind.substr(blank + 1) == "READING";
    if (!Run(db, "BEGIN " + kind.substr(0, blank)) ||
        (reading && !Run(db, "select count(*) from verinfo"))) {
      static_cast<void>(std::fprintf(stderr, "hold_database: cannot take %s: %s\n", kind.c_str(),
                                     sqlite3_errmsg(db)));
      return 1;
    }
  }
  // Whoever waits for the word would wait for ever without it.
  if (std::printf("locked\n") < 0 || std::fflush(stdout) != 0) {
    return 2;
  }
  WaitForTheEndOfInput();
  if (in_transaction) {
    Run(db, "ROLLBACK");
  }
  sqlite3_close(db);
  return 0;
}
