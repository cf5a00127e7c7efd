#include "driver/command_line.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>

#include "arbdb/arbitrage_upgrade.h"
#include "dblib/library_loader.h"
#include "driver/start_version.h"
#include "maindb/main_upgrade.h"

namespace {

// ASCII letters only, so that no locale or code page changes what matches.
bool SameWordIgnoringCase(const char* argument, const char* word) {
  for (; *argument != '\0' && *word != '\0'; ++argument, ++word) {
    char c = *argument;
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != *word) {
      return false;
    }
  }
  return *argument == *word;
}

bool IsOneOf(const char* argument, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (SameWordIgnoringCase(argument, word)) {
      return true;
    }
  }
  return false;
}

void PrintUsageTo(std::FILE* out) {
  std::fprintf(
      out,
      "Usage: dbupgrade [START_VERSION]\n"
      "       dbupgrade --status\n"
      "\n"
      "Upgrades the trading client's databases in the current folder:\n"
      "halvodb.dat to version %d and NewArbitrage.dat to version %d.\n"
      "The client's database library, %s, must sit beside this program.\n"
      "Every statement that fails is listed and the run goes on; the exit\n"
      "status is 0, or 1 when the library cannot be used.\n"
      "\n"
      "START_VERSION  the only argument: run the main upgrade's steps from this\n"
      "               number on, whatever version halvodb.dat records, so\n"
      "               \"dbupgrade 0\" on an upgraded desk inserts the rows again.\n"
      "               Without it, the run starts from the version in halvodb.dat.\n"
      "               Read as leading blanks, an optional sign, then digits up to\n"
      "               the first other character; an argument without a digit\n"
      "               there is refused with exit status 2, and nothing is run.\n"
      "\n"
      "dbupgrade --status   (or /status) tells where both databases stand and what\n"
      "                     a run would do, and changes nothing. Exit status:\n"
      "                     0 both are at their versions, 3 a run would change\n"
      "                     something, 4 a database cannot be opened or read,\n"
      "                     1 the library cannot be used, 2 a bad command line.\n"
      "dbupgrade --help     (or -h, -?, /h, /?, -help, /help) shows this text\n"
      "dbupgrade --version  (or /version) shows the tool's version\n"
      "\n"
      "Every run appends its record to dbupgrade.log beside the databases: a\n"
      "header with the time, version, process id and command line, everything\n"
      "the run printed, and a closing line with its exit status. A second copy\n"
      "waits while one runs, and a run that did not finish is reported by the\n"
      "next one.\n",
      kMainTargetVersion, kArbitrageTargetVersion, kDatabaseLibraryName);
}

}  // namespace

Request ReadCommandLine(int argc, const char* const* argv) {
  Request request;
  if (argc != 2) {
    return request;
  }
  const char* argument = argv[1];
  if (IsOneOf(argument, {"-h", "-?", "/h", "/?", "-help", "--help", "/help"})) {
    request.kind = Request::kHelp;
  } else if (IsOneOf(argument, {"--version", "/version"})) {
    request.kind = Request::kVersion;
  } else if (IsOneOf(argument, {"--status", "/status"})) {
    request.kind = Request::kStatus;
  } else if (const std::optional<std::int32_t> start_version = ParseStartVersion(argument)) {
    request.start_version = start_version;
  } else {
    request.kind = Request::kRefused;
    request.refused = argument;
  }
  return request;
}

void PrintUsage() { PrintUsageTo(stdout); }

void PrintVersion() {
  std::printf("dbupgrade %s\nbrings halvodb.dat to version %d and NewArbitrage.dat to version %d\n",
              DBUPGRADE_VERSION, kMainTargetVersion, kArbitrageTargetVersion);
}

void PrintRefusal(const char* argument) {
  // The argument's bytes as given, but control characters, which would break
  // the one line.
  std::string shown;
  for (const char* c = argument; *c != '\0'; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += *c;
    }
  }
  std::fprintf(stderr,
               "dbupgrade: \"%s\" is not a number: the only argument is a start version, such as"
               " 31; nothing was run\n",
               shown.c_str());
  PrintUsageTo(stderr);
  std::fflush(stderr);
}
