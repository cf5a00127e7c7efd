/*
 * Turns the facts of a failed library load into one message with the next step in it, working only
 * from what it is passed. SortImports divides the library's imports into missing ones and ones of
 * the wrong bitness; LoadFailureWords takes that result inside a LoadFailure, with the error code
 * and what stands in the library's place, and picks the words. Its tests run in a fixed order and
 * the first that fits decides, with the system's own text as the fallback. NoLibraryWords,
 * DamagedLibraryWords and NoFactoryWords instead wrap a reason that the caller already has.
 */
#include "dblib/load_failure.h"

#include <cstring>

namespace {

// Changes ASCII letters alone, whatever the locale, so the bytes of other characters pass through
// as they are.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

bool StartsWith(const std::string& text, const char* prefix) {
  // compare cuts the range to the text's length, so a text shorter than the prefix is unequal and
  // nothing is read past its end.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// `prefix` followed by a digit.
bool StartsWithAndDigit(const std::string& text, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  // The size is tested before the character after the prefix is read. With "msvcr", "msvcr120.dll"
  // passes on its '1' and "msvcrt.dll" fails on its 't'.
  return StartsWith(text, prefix) && text.size() > length && text[length] >= '0' &&
         text[length] <= '9';
}

// "a", "a and b", "a, b and c".
DeskText NameList(const std::vector<std::string>& names, std::size_t from = 0) {
  // Adding to `from` rather than subtracting from size() keeps an empty list from wrapping round;
  // it yields empty text. Three names nest once: "a" is `first`, and the call from 1 joins "b" and
  // "c" as `rest`.
  if (from + 1 >= names.size()) {
    return from < names.size() ? DeskText::Bytes(names[from]) : DeskText();
  }
  if (from + 2 == names.size()) {
    return DeskText(Msg::kListOfTwo, {{"first", names[from]}, {"second", names[from + 1]}});
  }
  return DeskText(Msg::kListOfMore, {{"first", names[from]}, {"rest", NameList(names, from + 1)}});
}

DeskText Bits(int bits) { return DeskText(Msg::kBits, {{"bits", bits}}); }

DeskText BesideIt(const std::string& library) {
  return DeskText(Msg::kBesideTheLibrary, {{"library", library}});
}

DeskText WithItsDlls(const std::string& library) {
  return DeskText(Msg::kWithItsDlls, {{"library", library}});
}

// The library is beside the tool and of its bitness, but the DLLs it needs
// stand in the way; nothing when its import table names none that does.
std::optional<DeskText> DependencyWords(const LoadFailure& failure, const std::string& library,
                                        int tool_bits) {
  const std::vector<std::string>& missing = failure.imports.missing;
  // Missing DLLs go first: when there are also DLLs of the wrong bitness, only the missing ones
  // are named.
  if (!missing.empty()) {
    std::vector<std::string> runtime;
    std::vector<std::string> other;
    for (const std::string& name : missing) {
      (IsMicrosoftRuntimeName(name) ? runtime : other).push_back(name);
    }
    const char* machine = tool_bits == 64 ? "x64" : "x86";
    // This advice stands when no missing name is a runtime DLL. If msvcp140.dll and foo.dll are
    // both missing, the message names both, but the advice lists only msvcp140.dll as runtime.
    DeskText advice = WithItsDlls(library);
    if (!runtime.empty() && other.empty()) {
      advice = DeskText(Msg::kInstallRuntime, {{"bits", tool_bits}, {"machine", machine}});
    } else if (!runtime.empty()) {
      advice = DeskText(Msg::kInstallRuntimeAndDlls, {{"bits", tool_bits},
                                                      {"machine", machine},
                                                      {"runtime", NameList(runtime)},
                                                      {"library", library}});
    }
    return DeskText(missing.size() == 1 ? Msg::kNeedsMissingDll : Msg::kNeedsMissingDlls,
                    {{"folder", DeskText::Path(failure.folder)},
                     {"names", NameList(missing)},
                     {"advice", advice}});
  }
  const std::vector<std::string>& other_bitness = failure.imports.other_bitness;
  if (!other_bitness.empty()) {
    return DeskText(
        other_bitness.size() == 1 ? Msg::kNeedsDllOfOtherBitness : Msg::kNeedsDllsOfOtherBitness,
        {{"bits", Bits(tool_bits)},
         {"names", NameList(other_bitness)},
         {"advice", WithItsDlls(library)}});
  }
  // The caller picks its own general words here, which differ by error code.
  return std::nullopt;
}

}  // namespace

DeskText NoLibraryWords(const DeskText& said, const std::string& library) {
  return DeskText(Msg::kNoLibraryOrDamaged, {{"said", said}, {"library", library}});
}

DeskText DamagedLibraryWords(const DeskText& said) {
  return DeskText(Msg::kDamagedLibrary, {{"said", said}});
}

DeskText NoFactoryWords(const DeskText& said, const std::string& library, const std::string& tool) {
  return DeskText(Msg::kNotTheClientsLibrary,
                  {{"said", said}, {"library", library}, {"tool", tool}});
}

bool IsApiSetName(const std::string& name) {
  const std::string lower = Lower(name);
  return StartsWith(lower, "api-ms-") || StartsWith(lower, "ext-ms-");
}

bool IsMicrosoftRuntimeName(const std::string& name) {
  const std::string lower = Lower(name);
  // The dot confines the exception to the base name msvcp60 itself; a longer number beginning with
  // 60 would still count as runtime.
  return (StartsWithAndDigit(lower, "msvcp") && !StartsWith(lower, "msvcp60.")) ||
         StartsWithAndDigit(lower, "msvcr") || StartsWithAndDigit(lower, "mfc") ||
         StartsWith(lower, "vcruntime") || StartsWith(lower, "concrt") ||
         StartsWith(lower, "vccorlib") || StartsWith(lower, "vcomp") || StartsWith(lower, "vcamp");
}

ImportsInTheWay SortImports(
    const std::vector<std::string>& imports,
    const std::function<std::optional<int>(const std::string&)>& bits_of_found, int tool_bits) {
  ImportsInTheWay sorted;
  for (const std::string& name : imports) {
    // Skipped before the lookup, which seeks a file by name and could report these as missing.
    if (IsApiSetName(name)) {
      continue;
    }
    const std::optional<int> bits = bits_of_found(name);
    // No value and 0 differ: nothing found is missing, while a found file that is no DLL has 0
    // bits, never equals the tool's 32 or 64, and goes to other_bitness.
    if (!bits) {
      sorted.missing.push_back(name);
    } else if (*bits != tool_bits) {
      sorted.other_bitness.push_back(name);
    }
  }
  return sorted;
}

DeskText LoadFailureWords(const LoadFailure& failure, const std::string& library, int tool_bits,
                          const std::string& system_words) {
  const DeskText said = DeskText::Bytes(system_words);
  // Without a folder the other facts may still be defaults, and kNothing would wrongly read as an
  // absent library.
  if (failure.folder.empty()) {
    return said;
  }
  // Tested before the code, so a folder in the library's place gets these words whichever error
  // the system gave.
  if (failure.entry == LibraryEntry::kFolder) {
    return DeskText(Msg::kFolderInItsPlace,
                    {{"folder", DeskText::Path(failure.folder)}, {"advice", BesideIt(library)}});
  }
  if (failure.code == kModuleNotFound) {
    if (failure.entry == LibraryEntry::kNothing) {
      return DeskText(Msg::kNotInToolsFolder,
                      {{"folder", DeskText::Path(failure.folder)}, {"advice", BesideIt(library)}});
    }
    if (std::optional<DeskText> words = DependencyWords(failure, library, tool_bits)) {
      return *words;
    }
    return DeskText(Msg::kNeedsUnfoundDll,
                    {{"folder", DeskText::Path(failure.folder)}, {"advice", WithItsDlls(library)}});
  }
  if (failure.code == kBadExeFormat && failure.entry == LibraryEntry::kFile) {
    // No PE file of either bitness: an empty or overwritten file, or no library.
    if (failure.library_bits == 0) {
      return NoLibraryWords(said, library);
    }
    // The library's own bitness is settled before its imports: for a 32-bit library in a 64-bit
    // tool, its 32-bit DLLs would otherwise be blamed.
    if (failure.library_bits != tool_bits) {
      return DeskText(Msg::kLibraryOfOtherBitness, {{"library", library},
                                                    {"bits", Bits(failure.library_bits)},
                                                    {"tool_bits", Bits(tool_bits)}});
    }
    if (std::optional<DeskText> words = DependencyWords(failure, library, tool_bits)) {
      return *words;
    }
    return DeskText(
        Msg::kSameBitnessYetRefused,
        {{"bits", Bits(tool_bits)}, {"library", library}, {"advice", WithItsDlls(library)}});
  }
  // Reached by every other code, and by kBadExeFormat when no file stands beside the tool.
  return said;
}
