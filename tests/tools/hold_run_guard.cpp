// Stands in for a run in progress: takes the tool's run guard of the current
// folder, prints "held" and keeps the guard until its standard input ends.
#include <cstdio>

#include "driver/run_guard.h"

int main() {
  TakeRunGuard();
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
