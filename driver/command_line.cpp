#include "driver/command_line.h"

#include <cstdio>
#include <cstring>

#include "arbdb/arbitrage_upgrade.h"
#include "dblib/library_loader.h"
#include "driver/start_version.h"
#include "maindb/main_upgrade.h"

Request ReadCommandLine(int argc, const char* const* argv) {
  Request request;
  if (argc != 2) {
    return request;
  }
  const char* argument = argv[1];
  for (const char* word : {"--help", "-h", "-?", "/?"}) {
    if (std::strcmp(argument, word) == 0) {
      request.kind = Request::kHelp;
      return request;
    }
  }
  if (std::strcmp(argument, "--version") == 0) {
    request.kind = Request::kVersion;
    return request;
  }
  request.start_version = ParseStartVersion(argument);
  return request;
}

void PrintUsage() {
  std::printf(
      "Usage: dbupgrade [START_VERSION]\n"
      "\n"
      "Upgrades the trading client's databases in the current folder:\n"
      "halvodb.dat to version %d and NewArbitrage.dat to version %d.\n"
      "The client's database library, %s, must sit beside this program.\n"
      "Every statement that fails is listed and the run goes on; the exit\n"
      "status is 0. A second copy started in the same folder waits for the first.\n"
      "\n"
      "START_VERSION  run the main upgrade's steps from this number on instead of\n"
      "               from the version recorded in halvodb.dat: leading blanks, an\n"
      "               optional sign, then digits up to the first other character\n"
      "               (no digit reads as 0).\n"
      "\n"
      "dbupgrade --help, -h, -?, /?  show this text\n"
      "dbupgrade --version           show the tool's version\n",
      kMainTargetVersion, kArbitrageTargetVersion, kDatabaseLibraryName);
}

void PrintVersion() {
  std::printf("dbupgrade %s\nbrings halvodb.dat to version %d and NewArbitrage.dat to version %d\n",
              DBUPGRADE_VERSION, kMainTargetVersion, kArbitrageTargetVersion);
}
