/*
 * Turns the facts of a failed load into a line of advice, and holds the endings that the loaders
 * of both systems put after their own messages. SortImports works first, while the facts are
 * gathered, and fills the two lists of imports. LoadFailureWords then picks the case from what
 * stands in the library's place, the error code and the bitness, and asks DependencyWords when the
 * library itself does not explain the failure.
 */
#include "dblib/load_failure.h"

#include <cstring>

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// `prefix` followed by a digit.
bool StartsWithAndDigit(const std::string& text, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  // The digit is what tells msvcr120.dll from msvcrt.dll: both start with msvcr, but the second
  // goes on with a letter.
  return StartsWith(text, prefix) && text.size() > length && text[length] >= '0' &&
         text[length] <= '9';
}

// "a", "a and b", "a, b and c".
std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The test for the first name comes before that for the last, so a single name, which is both,
    // gets no joining word.
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return list;
}

std::string Bits(int bits) { return std::to_string(bits) + "-bit"; }

std::string BesideIt(const std::string& library) {
  return "put dbupgrade.exe in the client's folder, beside its " + library;
}

std::string WithItsDlls(const std::string& library) {
  return "put dbupgrade.exe in the client's own folder, with the DLLs that came with " + library;
}

// The library is beside the tool and of its bitness, but the DLLs it needs
// stand in the way; nothing when its import table names none that does.
std::optional<std::string> DependencyWords(const LoadFailure& failure, const std::string& library,
                                           int tool_bits) {
  const std::vector<std::string>& missing = failure.imports.missing;
  // Missing DLLs come first; those of the other bitness are named when none is missing.
  if (!missing.empty()) {
    std::vector<std::string> runtime;
    std::vector<std::string> other;
    for (const std::string& name : missing) {
      (IsMicrosoftRuntimeName(name) ? runtime : other).push_back(name);
    }
    std::string advice = WithItsDlls(library);
    // A missing runtime calls for the package of the tool's bitness, not the client's folder. With
    // msvcp140.dll and a.dll missing for a 32-bit tool, both steps are given: the x86 package for
    // msvcp140.dll, and the client's folder.
    if (!runtime.empty()) {
      advice = "install the " + std::string(tool_bits == 64 ? "64-bit (x64)" : "32-bit (x86)") +
               " Microsoft Visual C++ Redistributable";
      if (!other.empty()) {
        advice += " for " + NameList(runtime) + ", and " + WithItsDlls(library);
      }
    }
    return "it is in the tool's folder " + failure.folder + " but needs " + NameList(missing) +
           (missing.size() == 1 ? ", which is" : ", which are") +
           " neither there nor in the system folder: " + advice;
  }
  const std::vector<std::string>& other_bitness = failure.imports.other_bitness;
  if (!other_bitness.empty()) {
    return "it is a " + Bits(tool_bits) + " library like this dbupgrade.exe, but " +
           NameList(other_bitness) + ", which it needs, " +
           (other_bitness.size() == 1 ? "is" : "are") +
           " of the other bitness or not a DLL: " + WithItsDlls(library);
  }
  return std::nullopt;
}

}  // namespace

std::string NoLibraryWords(const std::string& said, const std::string& library) {
  return said + ", or " + library + " is damaged: reinstall the client";
}

std::string DamagedLibraryWords(const std::string& said) { return said + ": reinstall the client"; }

std::string NoFactoryWords(const std::string& said, const std::string& library,
                           const std::string& tool) {
  return said + "; this is not the client's " + library + ": put " + tool +
         " in the client's own folder";
}

bool IsApiSetName(const std::string& name) {
  const std::string lower = Lower(name);
  return StartsWith(lower, "api-ms-") || StartsWith(lower, "ext-ms-");
}

bool IsMicrosoftRuntimeName(const std::string& name) {
  const std::string lower = Lower(name);
  // The dot keeps the exception to msvcp60 itself; a longer number, as in msvcp600.dll, would
  // still count as runtime.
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
    // Skipped before the lookup, which goes by files and could report such a name as missing.
    if (IsApiSetName(name)) {
      continue;
    }
    const std::optional<int> bits = bits_of_found(name);
    if (!bits) {
      sorted.missing.push_back(name);
    } else if (*bits != tool_bits) {
      // A file that is no DLL has 0 bits, which equals neither 32 nor 64, so it lands here too.
      sorted.other_bitness.push_back(name);
    }
  }
  return sorted;
}

std::string LoadFailureWords(const LoadFailure& failure, const std::string& library, int tool_bits,
                             const std::string& system_words) {
  // Without the folder the other facts were not gathered: the entry still has its default,
  // kNothing, and would wrongly say that the library is absent.
  if (failure.folder.empty()) {
    return system_words;
  }
  if (failure.entry == LibraryEntry::kFolder) {
    return "it is a folder in the tool's folder " + failure.folder +
           ", not a library: " + BesideIt(library);
  }
  // This one code stands both for an absent library and for an absent dependency; the entry tells
  // them apart.
  if (failure.code == kModuleNotFound) {
    if (failure.entry == LibraryEntry::kNothing) {
      return "it is not in the tool's folder " + failure.folder + ": " + BesideIt(library);
    }
    if (std::optional<std::string> words = DependencyWords(failure, library, tool_bits)) {
      return *words;
    }
    // The library's direct imports name no culprit: the DLL not found may be needed by one of
    // them, or the import table could not be read.
    return "it is in the tool's folder " + failure.folder +
           " but needs another DLL that cannot be found: " + WithItsDlls(library);
  }
  if (failure.code == kBadExeFormat && failure.entry == LibraryEntry::kFile) {
    // No PE file of either bitness: an empty or overwritten file, or no library.
    if (failure.library_bits == 0) {
      return NoLibraryWords(system_words, library);
    }
    if (failure.library_bits != tool_bits) {
      const std::string bits = Bits(failure.library_bits);
      return library + " is a " + bits + " library and this dbupgrade.exe is " + Bits(tool_bits) +
             ": use the " + bits + " build";
    }
    if (std::optional<std::string> words = DependencyWords(failure, library, tool_bits)) {
      return *words;
    }
    return "it is a " + Bits(tool_bits) +
           " library like this dbupgrade.exe, so a DLL it needs is of the other bitness or not a"
           " DLL, or " +
           library + " is damaged: " + WithItsDlls(library);
  }
  // Other codes, and a bad format where no file was seen, keep the system's text.
  return system_words;
}
