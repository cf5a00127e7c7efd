/*
 * Turns the arguments into one Request and prints the usage, version and refusal texts.
 * ReadCommandLine only decides and prints nothing; its caller then picks a printing function by
 * the request's kind. The word tables serve both sides, matching arguments and supplying the
 * spellings in the usage text, so a new spelling is added in one place. A Request keeps pointers
 * into argv rather than copies, so argv must outlive it.
 */
#include "driver/command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "arbdb/arbitrage_upgrade.h"
#include "client_folder/data_folder.h"
#include "client_folder/folder_guard.h"
#include "client_folder/record_file.h"
#include "dblib/library_loader.h"
#include "driver/connections.h"
#include "driver/exit_status.h"
#include "driver/start_version.h"
#include "maindb/main_upgrade.h"
#include "runner/shown_text.h"

namespace {

// The words of the tool's own, each first as the usage text names it, then
// its other spellings, with -, -- or /; any letter case matches.
constexpr const char* kHelpWords[] = {"--help", "-h", "--h",   "/h",   "-?",
                                      "--?",    "/?", "-help", "/help"};
// Words are stored in lower case because only the argument is folded: a capital letter in a table
// would never match.
constexpr const char* kVersionWords[] = {"--version", "-v", "--v", "/v", "-version", "/version"};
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
  // True only when both strings ended together: "--stat" leaves the u of "--status" unread and
  // does not match, so abbreviations do not count.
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

// Must list every word table: ReadCommandLine uses it to spot a word among several arguments, and
// a table left out here would be ignored there.
bool IsToolWord(const char* argument) {
  return IsOneOf(argument, kHelpWords) || IsOneOf(argument, kVersionWords) ||
         IsOneOf(argument, kStatusWords) || IsOneOf(argument, kRestoreWords);
}

// What the entry's text starts under: the word in a column as wide as the
// widest, --version, with two blanks.
constexpr char kEntryIndent[] = "                     ";

// "dbupgrade --status   (or /status)", then the word's description on the
// lines below it, under its other spellings.
template <std::size_t N>
void PrintWordEntry(std::FILE* out, const char* const (&words)[N]) {
  // The column is eleven wide: --version fills nine and gets two blanks, --status fills eight and
  // gets three.
  std::fprintf(out, "dbupgrade %-11s(or ", words[0]);
  for (std::size_t i = 1; i < N; ++i) {
    std::fprintf(out, "%s%s", i > 1 ? ", " : "", words[i]);
  }
  // Ends after the indent, without a line feed, so the caller's first line of description
  // continues here; the caller indents its further lines itself.
  std::fprintf(out, ")\n%s", kEntryIndent);
}

void PrintUsageTo(std::FILE* out) {
  // The arguments must follow the order of the conversions in the text. The file names, versions
  // and statuses come from shared constants, so this text changes with them.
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
  // kEntryIndent is passed once for each line after the first, which PrintWordEntry has indented
  // already.
  std::fprintf(out,
               "tells where both databases stand and what a run\n"
               "%swould do, and changes nothing. Exit status:\n"
               "%s%d both are at their versions, %d a run would change\n"
               "%ssomething, %d a database cannot be opened or read,\n"
               "%s%d the library cannot be used, %d a bad command line.\n",
               kEntryIndent, kEntryIndent, kExitDone, kExitRunWouldChange, kEntryIndent,
               kExitDatabaseUnreadable, kEntryIndent, kExitNoLibrary, kExitBadCommandLine);
  PrintWordEntry(out, kRestoreWords);
  std::fprintf(out,
               "puts back the copies that the newest run which\n"
               "%smade any took before its first write; the files they\n"
               "%sreplace are kept among the copies. Exit status:\n"
               "%s%d put back, %d refused (in use, no copy).\n",
               kEntryIndent, kEntryIndent, kEntryIndent, kExitDone, kExitRefused);
  PrintWordEntry(out, kHelpWords);
  std::fputs("shows this text\n", out);
  PrintWordEntry(out, kVersionWords);
  std::fputs("shows the tool's version and bitness\n", out);
  std::fprintf(out,
               "\n"
               "Every run appends its record to %s beside the databases: a\n"
               "header with the time, version, process id and command line, everything\n"
               "the run printed, and a closing line with its exit status. A second copy\n"
               "waits while one runs (the lock file of the guard is %s), and a\n"
               "run that did not finish is reported by the next one, from the run's\n"
               "state in the tool's own folder %s.\n",
               kRecordName, kLockFileName, kDataFolderName);
}

// The argument in quotes, as one line shows it.
std::string Quoted(const char* argument) { return "\"" + ShownOnOneLine(argument) + "\""; }

}  // namespace

// The kind starts as kUpgrade without a start version, so a path that returns without setting
// either asks for a run from the recorded version.
Request ReadCommandLine(int argc, const char* const* argv) {
  Request request;
  if (argc > 2) {
    for (int i = 1; i < argc; ++i) {
      if (request.refused_word == nullptr && IsToolWord(argv[i])) {
        request.refused_word = argv[i];
      }
    }
    // Without a word all the arguments are dropped, numbers too: "dbupgrade 10 20" upgrades from
    // the recorded version, not from 10.
    if (request.refused_word != nullptr) {
      request.kind = Request::kRefused;
      request.refused.assign(argv + 1, argv + argc);
    }
    return request;
  }
  // At most one argument is left here; with none, argv[1] is no argument and must not be compared.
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
    // The condition tests whether a number was read, not its value, so "0" is accepted as start
    // version 0. "31x" gives 31, since reading stops at the x.
    request.start_version = start_version;
  } else {
    // refused_word stays null here, which is how PrintRefusal tells a lone argument that is no
    // number from a word in company.
    request.kind = Request::kRefused;
    request.refused = {argument};
  }
  return request;
}

void PrintUsage() { PrintUsageTo(stdout); }

// The bitness is this build's pointer size in bits: 4 bytes give 32, 8 give 64.
void PrintVersion() {
  // Both Windows packages hold a dbupgrade.exe: the bitness tells them apart.
  std::printf("dbupgrade %s (%d-bit)\nbrings %s to version %d and %s to version %d\n",
              DBUPGRADE_VERSION, static_cast<int>(sizeof(void*) * 8), kMainDatabaseFile,
              kMainTargetVersion, kArbitrageDatabaseFile, kArbitrageTargetVersion);
}

// Expects a request of kind kRefused; with any other, the list is empty and the message would name
// nothing.
void PrintRefusal(const Request& request) {
  std::string shown;
  for (const char* argument : request.refused) {
    // Each quoted argument holds at least its two quotes, so shown is empty only before the first,
    // even when an argument is an empty string. The arguments --status and now become "--status"
    // "now".
    shown += (shown.empty() ? "" : " ") + Quoted(argument);
  }
  if (request.refused_word == nullptr) {
    std::fprintf(stderr,
                 "dbupgrade: %s is not a number: the only argument is a start version, such as"
                 " 31; nothing was run\n",
                 shown.c_str());
  } else {
    std::fprintf(stderr,
                 "dbupgrade: %s: %s is one of the tool's words, which come alone; nothing was"
                 " run\n",
                 shown.c_str(), Quoted(request.refused_word).c_str());
  }
  PrintUsageTo(stderr);
  std::fflush(stderr);
}
