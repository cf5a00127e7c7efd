// Stands in for the client, or a scanner, holding a file: opens the file
// named on its command line as the library's engine opens a database, prints
// "held", and lets go of it when a line comes on its standard input,
// printing "released"; then waits for its standard input to end.
//   hold_file NAME          the file open for reading and writing
//   hold_file NAME lock     and the engine's shared lock on it
#include "tests/tools/hold_file.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool lock = argc == 3 && std::strcmp(argv[2], "lock") == 0;
  if (argc < 2 || argc > 3 || (argc == 3 && !lock)) {
    std::puts("usage: hold_file NAME [lock]");
    return 2;
  }
  if (!HoldFile(argv[1], lock)) {
    std::printf("hold_file: cannot hold %s\n", argv[1]);
    return 2;
  }
  // Whoever waits for the word would wait for ever without it.
  if (std::puts("held") == EOF || std::fflush(stdout) != 0) {
    return 2;
  }
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') {
  }
  LetGoOfFile();
  if (std::puts("released") == EOF || std::fflush(stdout) != 0) {
    return 2;
  }
  while (std::getchar() != EOF) {
  }
  return 0;
}
