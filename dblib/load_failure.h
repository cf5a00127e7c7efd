// Why the client's library did not load, in words that tell the desk what to
// do. On Windows, also where the system's own text would mislead: a missing
// dependency reads like a missing library, a library of the other bitness or
// one that needs a DLL of the other bitness like a broken file, a folder in
// its place like a question of rights. The facts are gathered by the loader
// (library_loader_win32.cpp); what they mean is decided here, from them alone.
#ifndef DBUPGRADE_DBLIB_LOAD_FAILURE_H_
#define DBUPGRADE_DBLIB_LOAD_FAILURE_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "messages/desk_text.h"

// The Windows loader's error numbers that the words depend on.
constexpr int kModuleNotFound = 126;  // ERROR_MOD_NOT_FOUND
constexpr int kBadExeFormat = 193;    // ERROR_BAD_EXE_FORMAT

// The next step after what the loader of either system said, `said`:
// "<said>, or <library> is damaged: reinstall the client", where `said` is
// that the file is no library the tool can load;
DeskText NoLibraryWords(const DeskText& said, const std::string& library);
// "<said>: reinstall the client", where `said` is that it is cut short or
// damaged;
DeskText DamagedLibraryWords(const DeskText& said);
// "<said>; this is not the client's <library>: put <tool> in the client's own
// folder", where `said` is that it lacks the factory.
DeskText NoFactoryWords(const DeskText& said, const std::string& library, const std::string& tool);

// API set names (api-ms-*, ext-ms-*, in any letter case) stand for the
// system's own DLLs, which the system resolves without a file of that name.
bool IsApiSetName(const std::string& name);

// A DLL of the Microsoft C++ runtime, which a library built by Microsoft's
// compiler needs and the Visual C++ Redistributable installs: MSVCP<digit>*
// but the system's own MSVCP60, MSVCR<digit>*, VCRUNTIME*, CONCRT*, VCOMP*,
// VCCORLIB*, VCAMP*, MFC<digit>*, in any letter case.
bool IsMicrosoftRuntimeName(const std::string& name);

// The library's imports that stand in its way.
struct ImportsInTheWay {
  std::vector<std::string> missing;        // found neither in the tool's folder nor the system's
  std::vector<std::string> other_bitness;  // found, but of the other bitness or no DLL at all
};

// Sorts `imports`, API set names left out. `bits_of_found(name)` gives the
// bitness (0 for no DLL) of the file the loader would take for `name`, or
// nothing when it would find none.
ImportsInTheWay SortImports(
    const std::vector<std::string>& imports,
    const std::function<std::optional<int>(const std::string&)>& bits_of_found, int tool_bits);

// What the library's name leads to in the tool's folder.
enum class LibraryEntry { kNothing, kFile, kFolder };

struct LoadFailure {
  int code = 0;  // the system's error number
  // The tool's folder as messages name it, a path from the system
  // (DeskText::Path); empty when the system cannot say.
  std::string folder;
  LibraryEntry entry = LibraryEntry::kNothing;
  int library_bits = 0;     // from the library's headers; 0 for no PE file of either bitness
  ImportsInTheWay imports;  // of the library, when it is a file
};

// The words for `failure` of the library named `library`, without the error
// number: the system's own, `system_words`, where they say it best, with the
// next step where they give none.
DeskText LoadFailureWords(const LoadFailure& failure, const std::string& library, int tool_bits,
                          const std::string& system_words);

#endif  // DBUPGRADE_DBLIB_LOAD_FAILURE_H_
