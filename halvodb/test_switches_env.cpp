// The testing build's switches, read from the environment, so that tests can
// bring about locks that take long, kills or locks at a chosen statement, a
// full disk and memory running out. Never installed, never shipped.
//
// - HALVODB_TEST_BUSY_TIMEOUT_MS: the busy timeout instead of kBusyTimeoutMs.
// - HALVODB_TEST_MAX_PAGE_COUNT: the largest size, in pages, each file may
//   grow to, so a statement that needs more fails as on a full disk.
// - The test's channel (test_signal_posix.cpp, test_signal_win32.cpp): on it
//   "busy\n" is written when a statement starts to wait on a lock, and
//   "pause N\n" at the pause below.
// - HALVODB_TEST_PAUSE_AT: before the Nth Execute of the process, counted
//   from 1, write the pause line and wait until the test writes to the
//   channel or closes it.
// - HALVODB_TEST_PAUSE_AT_QUERY: likewise before the Nth Query, with the
//   line "query N\n".
// - HALVODB_TEST_PAUSE_AT_LOCK: likewise before the Nth Execute, with the line
//   "lock N\n", so that a test can take a lock there (after the tool's start
//   and its copy) and still pause at a later Execute.
// - HALVODB_TEST_PAUSE_AT_CLOSE: likewise after the Nth Close, its file
//   closed, with the line "close N\n", so that a test can leave there what
//   the engine may leave after its close.
// - HALVODB_TEST_HEAP_LIMIT: a hard limit, in bytes, on the memory that
//   SQLite takes for the whole process, so what needs more fails with
//   SQLITE_NOMEM.
// - HALVODB_TEST_PAUSE_AT_BUSY: at the Nth wait on a lock of the process,
//   counted from 1, after its busy line, wait likewise before going on
//   waiting, so a test can end the lock in the middle of that wait.
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "halvodb/halvodb.h"
#include "halvodb/test_signal.h"
#include "halvodb/test_switches.h"

namespace {

long Setting(const char* name, long otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : otherwise;
}

// Waits like sqlite3_busy_timeout, telling the test when a wait begins.
int WaitWhileBusy(void* timeout_ms, int count) {
  constexpr int kStepMs = 5;
  if (count == 0) {
    static long waits = 0;
    ++waits;
    SignalTest("busy\n");
    if (waits == Setting("HALVODB_TEST_PAUSE_AT_BUSY", 0)) {
      AwaitTest();
    }
  }
  if (static_cast<long>(count) * kStepMs >= *static_cast<long*>(timeout_ms)) {
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  return 1;
}

// Before the Nth call, `count`, as `setting` asks, writes "`what` N" and
// waits for the test.
void PauseAt(long count, const char* setting, const char* what) {
  if (count == Setting(setting, 0)) {
    SignalTest(std::string(what) + " " + std::to_string(count) + "\n");
    AwaitTest();
  }
}

}  // namespace

void OnOpened(sqlite3* db) {
  const long heap_limit = Setting("HALVODB_TEST_HEAP_LIMIT", 0);
  if (heap_limit > 0) {
    sqlite3_hard_heap_limit64(heap_limit);
  }
  static long timeout_ms = Setting("HALVODB_TEST_BUSY_TIMEOUT_MS", kBusyTimeoutMs);
  sqlite3_busy_handler(db, WaitWhileBusy, &timeout_ms);
  const long max_pages = Setting("HALVODB_TEST_MAX_PAGE_COUNT", 0);
  if (max_pages > 0) {
    const std::string pragma = "PRAGMA max_page_count=" + std::to_string(max_pages);
    sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
  }
}

void OnExecute() {
  static long count = 0;
  ++count;
  PauseAt(count, "HALVODB_TEST_PAUSE_AT_LOCK", "lock");
  PauseAt(count, "HALVODB_TEST_PAUSE_AT", "pause");
}

void OnQuery() {
  static long count = 0;
  ++count;
  PauseAt(count, "HALVODB_TEST_PAUSE_AT_QUERY", "query");
}

void OnClosed() {
  static long count = 0;
  ++count;
  PauseAt(count, "HALVODB_TEST_PAUSE_AT_CLOSE", "close");
}
