#include "driver/command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "arbdb/arbitrage_upgrade.h"
#include "client_folder/data_folder.h"
#include "client_folder/record_file.h"
#include "dblib/library_loader.h"
#include "driver/connections.h"
#include "driver/exit_status.h"
#include "driver/start_version.h"
#include "maindb/main_upgrade.h"

namespace {

// The words of the tool's own, each first as the usage text names it, then
// its other spellings; any letter case matches.
constexpr const char* kHelpWords[] = {"--help", "-h", "-?", "/h", "/?", "-help", "/help"};
constexpr const char* kVersionWords[] = {"--version", "/version"};
constexpr const char* kStatusWords[] = {"--status", "/status"};
constexpr const char* kRestoreWords[] = {"--restore", "/restore"};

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

template <std::size_t N>
bool IsOneOf(const char* argument, const char* const (&words)[N]) {
  for (const char* word : words) {
    if (SameWordIgnoringCase(argument, word)) {
      return true;
    }
  }
  return false;
}

// "dbupgrade --status   (or /status) ": the word in a column as wide as the
// widest, --version, with two blanks, then its other spellings.
template <std::size_t N>
void PrintWordEntry(std::FILE* out, const char* const (&words)[N]) {
  std::fprintf(out, "dbupgrade %-11s(or ", words[0]);
  for (std::size_t i = 1; i < N; ++i) {
    std::fprintf(out, "%s%s", i > 1 ? ", " : "", words[i]);
  }
  std::fputs(") ", out);
}

void PrintUsageTo(std::FILE* out) {
  std::fprintf(out,
               "Usage: dbupgrade [START_VERSION]\n"
               "       dbupgrade %s\n"
               "       dbupgrade %s\n"
               "\n"
               "Upgrades the trading client's databases in the current folder:\n"
               "%s to version %d and %s to version %d.\n"
               "The client's database library, %s, must sit beside this program.\n"
               "Each database is copied into %s/copies before the run's first\n"
               "write to it, and put back from its copy when its upgrade does not write\n"
               "its version stamp: every run is whole or nothing. Every statement that\n"
               "fails is listed and the run goes on. Exit status: %d each database here\n"
               "reached its stamp; %d the library cannot be used; %d a bad command line;\n"
               "%d refused before any write (no guard, not a client folder, a database\n"
               "in use, no room, a version that cannot be read); %d a database was put\n"
               "back, or the run was stopped; %d a run cut short awaits a choice\n"
               "(--restore, or a start version); %d a half upgrade is left: close the\n"
               "client and run dbupgrade again.\n"
               "\n",
               kStatusWords[0], kRestoreWords[0], kMainDatabaseFile, kMainTargetVersion,
               kArbitrageDatabaseFile, kArbitrageTargetVersion, kDatabaseLibraryName,
               kDataFolderName, kExitDone, kExitNoLibrary, kExitBadCommandLine, kExitRefused,
               kExitPutBack, kExitCutRunAwaitsChoice, kExitHalfUpgradeLeft);
  std::fprintf(out,
               "START_VERSION  the only argument: run the main upgrade's steps from this\n"
               "               number on, whatever version %s records, so\n"
               "               \"dbupgrade 0\" on an upgraded desk inserts the rows again.\n"
               "               Without it, the run starts from the version in %s.\n"
               "               Read as leading blanks, an optional sign, then digits up to\n"
               "               the first other character; an argument without a digit\n"
               "               there is refused with exit status %d, and nothing is run.\n"
               "\n",
               kMainDatabaseFile, kMainDatabaseFile, kExitBadCommandLine);
  PrintWordEntry(out, kStatusWords);
  std::fprintf(out,
               "tells where both databases stand and what\n"
               "                     a run would do, and changes nothing. Exit status:\n"
               "                     %d both are at their versions, %d a run would change\n"
               "                     something, %d a database cannot be opened or read,\n"
               "                     %d the library cannot be used, %d a bad command line.\n",
               kExitDone, kExitRunWouldChange, kExitDatabaseUnreadable, kExitNoLibrary,
               kExitBadCommandLine);
  PrintWordEntry(out, kRestoreWords);
  std::fprintf(out,
               "puts back the copies that the newest run\n"
               "                     which made any took before its first write; the files\n"
               "                     they replace are kept among the copies. Exit status:\n"
               "                     %d put back, %d refused (in use, no copy).\n",
               kExitDone, kExitRefused);
  PrintWordEntry(out, kHelpWords);
  std::fputs("shows this text\n", out);
  PrintWordEntry(out, kVersionWords);
  std::fputs("shows the tool's version\n", out);
  std::fprintf(out,
               "\n"
               "Every run appends its record to %s beside the databases: a\n"
               "header with the time, version, process id and command line, everything\n"
               "the run printed, and a closing line with its exit status. A second copy\n"
               "waits while one runs, and a run that did not finish is reported by the\n"
               "next one.\n",
               kRecordName);
}

}  // namespace

Request ReadCommandLine(int argc, const char* const* argv) {
  Request request;
  if (argc != 2) {
    return request;
  }
  const char* argument = argv[1];
  if (IsOneOf(argument, kHelpWords)) {
    request.kind = Request::kHelp;
  } else if (IsOneOf(argument, kVersionWords)) {
    request.kind = Request::kVersion;
  } else if (IsOneOf(argument, kStatusWords)) {
    request.kind = Request::kStatus;
  } else if (IsOneOf(argument, kRestoreWords)) {
    request.kind = Request::kRestore;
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
  std::printf("dbupgrade %s\nbrings %s to version %d and %s to version %d\n", DBUPGRADE_VERSION,
              kMainDatabaseFile, kMainTargetVersion, kArbitrageDatabaseFile,
              kArbitrageTargetVersion);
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
