/*
 * Turns the command line into a Request and prints the help, version and refusal texts.
 * ReadCommandLine compares a single argument with the word lists and then tries it as a start
 * version; among several arguments it only looks for a word of the tool's own. PrintRefusal later
 * reads the Request's refused fields to choose its message. The word lists feed both the matching
 * and the usage text, so a spelling added to a list is accepted and shown alike.
 */
#include "driver/command_line.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "arbdb/arbitrage_upgrade.h"
#include "dblib/library_loader.h"
#include "driver/start_version.h"
#include "files/file_layer.h"
#include "guard/folder_guard.h"
#include "maindb/main_upgrade.h"
#include "messages/desk.h"
#include "messages/say_on_stderr.h"
#include "run/connections.h"
#include "run/exit_status.h"
#include "runner/shown_text.h"

namespace {

// Whether `text` reached standard output whole: the text is all that --help
// and --version do, so its loss is theirs to tell by the exit status.
bool WriteToStdout(const std::string& text) {
  // fputs may only fill the buffer, so a full disk or a closed pipe can first show up in fflush.
  return std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0;
}

// The words of the tool's own, each first as the usage text names it, then
// its other spellings, with -, -- or /; any letter case matches.
constexpr const char* kHelpWords[] = {"--help", "-h", "--h",   "/h",   "-?",
                                      "--?",    "/?", "-help", "/help"};
constexpr const char* kVersionWords[] = {"--version", "-v", "--v", "/v", "-version", "/version"};
constexpr const char* kStatusWords[] = {"--status", "/status"};
constexpr const char* kRestoreWords[] = {"--restore", "/restore"};

// The folder of the copies in the tool's own folder, as the usage text names it.
constexpr char kCopiesName[] = "copies";

// ASCII letters only, so that no locale or code page changes what matches.
bool SameWordIgnoringCase(const char* argument, const char* word) {
  for (; *argument != '\0' && *word != '\0'; ++argument, ++word) {
    // Only the argument is lowered, so the words in the lists must be written in lower case:
    // "--HELP" matches "--help".
    char c = *argument;
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != *word) {
      return false;
    }
  }
  // True only when both texts ended together: "--stat" runs out while "--status" still has a "u",
  // so they differ.
  return *argument == *word;
}

// N comes from the array itself, so a list can grow without a count to keep in step.
template <std::size_t N>
bool IsOneOf(const char* argument, const char* const (&words)[N]) {
  for (const char* word : words) {
    if (SameWordIgnoringCase(argument, word)) {
      return true;
    }
  }
  return false;
}

bool IsToolWord(const char* argument) {
  return IsOneOf(argument, kHelpWords) || IsOneOf(argument, kVersionWords) ||
         IsOneOf(argument, kStatusWords) || IsOneOf(argument, kRestoreWords);
}

// "dbupgrade --status   (or /status)": the word in a column as wide as the
// widest, --version, with two blanks, then its other spellings, listed as
// the desk's language lists.
template <std::size_t N>
DeskText WordEntry(const char* const (&words)[N]) {
  std::string word = words[0];
  // "--version" has 9 characters and gets two blanks, "--help" gets five; max keeps a word longer
  // than 11 from being cut.
  word.resize(std::max<std::size_t>(word.size(), 11), ' ');
  // Built from the back: the last spelling is the innermost text, and each turn puts the one
  // before it in front, down to words[1]. With two spellings the loop does not run. A list needs
  // at least two, because N - 2 is unsigned and would wrap.
  DeskText others = DeskText::Bytes(words[N - 1]);
  for (std::size_t i = N - 2; i > 0; --i) {
    others = DeskText(Msg::kListOfMore, {{"first", words[i]}, {"rest", others}});
  }
  return DeskText(Msg::kUsageEntry, {{"word", word}, {"others", others}});
}

// File names, versions and exit statuses are filled in from the program's constants, so the text
// follows when one of them changes.
DeskText UsageText() {
  return DeskText(Msg::kUsageIntro, {{"status_word", kStatusWords[0]},
                                     {"restore_word", kRestoreWords[0]},
                                     {"main", kMainDatabaseFile},
                                     {"main_version", kMainTargetVersion},
                                     {"arbitrage", kArbitrageDatabaseFile},
                                     {"arbitrage_version", kArbitrageTargetVersion},
                                     {"library", kDatabaseLibraryName},
                                     {"copies_folder", DataFilePath(kCopiesName)},
                                     {"done", kExitDone},
                                     {"no_library", kExitNoLibrary},
                                     {"bad_command_line", kExitBadCommandLine},
                                     {"refused", kExitRefused},
                                     {"needs_person", kExitNeedsAPerson},
                                     {"put_back", kExitPutBack},
                                     {"cut_run", kExitCutRunAwaitsChoice},
                                     {"half_upgrade", kExitHalfUpgradeLeft}}) +
         DeskText(Msg::kUsageStartVersion,
                  {{"main", kMainDatabaseFile}, {"bad_command_line", kExitBadCommandLine}}) +
         WordEntry(kStatusWords) +
         DeskText(Msg::kUsageStatus, {{"done", kExitDone},
                                      {"would_change", kExitRunWouldChange},
                                      {"later", kExitRefused},
                                      {"needs_person", kExitNeedsAPerson},
                                      {"cut_run", kExitCutRunAwaitsChoice},
                                      {"half_upgrade", kExitHalfUpgradeLeft},
                                      {"no_library", kExitNoLibrary},
                                      {"bad_command_line", kExitBadCommandLine}}) +
         WordEntry(kRestoreWords) +
         DeskText(Msg::kUsageRestore, {{"done", kExitDone},
                                       {"refused", kExitRefused},
                                       {"needs_person", kExitNeedsAPerson},
                                       {"put_back", kExitPutBack}}) +
         WordEntry(kHelpWords) + DeskText(Msg::kUsageHelp) + WordEntry(kVersionWords) +
         DeskText(Msg::kUsageVersion) +
         DeskText(Msg::kUsageRecord, {{"record", kRecordName},
                                      {"lock_file", kLockFileName},
                                      {"data_folder", kDataFolderName}});
}

// The argument in quotes, as one line shows it.
std::string Quoted(const char* argument) { return "\"" + ShownOnOneLine(argument) + "\""; }

}  // namespace

Request ReadCommandLine(int argc, const char* const* argv) {
  Request request;
  // argc counts the program's name too, so this means two or more arguments.
  if (argc > 2) {
    for (int i = 1; i < argc; ++i) {
      // The null test keeps the first word found; later ones do not replace it.
      if (request.refused_word == nullptr && IsToolWord(argv[i])) {
        request.refused_word = argv[i];
      }
    }
    if (request.refused_word != nullptr) {
      request.kind = Request::kRefused;
      // Takes all the arguments, not just the word, so that the refusal can show the whole line.
      // They are pointers into argv, which must outlive the request.
      request.refused.assign(argv + 1, argv + argc);
    }
    // Without a tool word the request keeps its defaults: kUpgrade and no start_version.
    return request;
  }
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
    // The kind stays kUpgrade; only the version it starts from is set.
    request.start_version = start_version;
  } else {
    // refused_word stays null here, which is how PrintRefusal tells this case from a word among
    // several arguments.
    request.kind = Request::kRefused;
    request.refused = {argument};
  }
  return request;
}

bool PrintUsage() { return WriteToStdout(OnScreen(UsageText())); }

// The bitness is that of the build itself: pointers of 4 bytes give 32, of 8 bytes 64.
bool PrintVersion() {
  // Both Windows packages hold a dbupgrade.exe: the bitness tells them apart.
  const DeskText version(
      Msg::kVersion,
      {{"version", DBUPGRADE_VERSION},
       {"bitness", DeskText(Msg::kBits, {{"bits", static_cast<int>(sizeof(void*) * 8)}})},
       {"main", kMainDatabaseFile},
       {"main_version", kMainTargetVersion},
       {"arbitrage", kArbitrageDatabaseFile},
       {"arbitrage_version", kArbitrageTargetVersion}});
  return WriteToStdout(OnScreen(version));
}

void PrintRefusal(const Request& request) {
  std::string shown;
  for (const char* argument : request.refused) {
    // The blank goes before each argument but the first. Even an empty argument leaves its two
    // quotes in shown, so the test for empty holds only once.
    shown += (shown.empty() ? "" : " ") + Quoted(argument);
  }
  // A null refused_word means a single argument that is neither a word nor a number; otherwise the
  // message also names the word that must stand alone.
  const DeskText refusal =
      request.refused_word == nullptr
          ? DeskText(Msg::kNotANumber, {{"arguments", shown}})
          : DeskText(Msg::kWordNotAlone,
                     {{"arguments", shown}, {"word", Quoted(request.refused_word)}});
  SayOnStderr(refusal + UsageText());
}
