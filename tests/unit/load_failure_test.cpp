// What the loader says when halvodb.dll does not load: which imports it
// names, which of them are the Microsoft C++ runtime's, and the words for
// each case, from the facts alone.
#include "dblib/load_failure.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// An import's name and what each of the two questions must answer for it. No row answers yes to
// both, since an API set name is not counted as the runtime's even when it holds "crt".
struct NameCase {
  const char* name;
  bool runtime;
  bool api_set;
};

class ImportName : public testing::TestWithParam<NameCase> {};

TEST_P(ImportName, IsTheRuntimesOrTheSystemsApiSetOrNeither) {
  EXPECT_EQ(IsMicrosoftRuntimeName(GetParam().name), GetParam().runtime) << GetParam().name;
  EXPECT_EQ(IsApiSetName(GetParam().name), GetParam().api_set) << GetParam().name;
}

// Many rows sit just beside a boundary. MSVCP60 is refused but MSVCP600 is accepted, so the
// exception must match the whole number and not its beginning. MSVCP.dll without digits is refused
// while vcomp.dll without digits is accepted. api-msx.dll is refused because the dash after
// "api-ms" is part of the prefix.
INSTANTIATE_TEST_SUITE_P(
    LoadFailure, ImportName,
    testing::Values(
        // MSVCP<n>*, but the system's own MSVCP60.
        NameCase{"MSVCP140.dll", true, false}, NameCase{"msvcp140_codecvt_ids.dll", true, false},
        NameCase{"MsVcP100.DLL", true, false}, NameCase{"MSVCP600.dll", true, false},
        NameCase{"MSVCP60.dll", false, false}, NameCase{"msvcp60.DLL", false, false},
        NameCase{"MSVCP.dll", false, false},
        // MSVCR<n>*, but not the system's msvcrt.
        NameCase{"MSVCR120.dll", true, false}, NameCase{"msvcr100_clr0400.dll", true, false},
        NameCase{"msvcrt.dll", false, false}, NameCase{"MSVCRT.DLL", false, false},
        NameCase{"VCRUNTIME140.dll", true, false}, NameCase{"vcruntime140_1.dll", true, false},
        NameCase{"CONCRT140.dll", true, false}, NameCase{"concrt140d.DLL", true, false},
        NameCase{"VCOMP140.DLL", true, false}, NameCase{"vcomp.dll", true, false},
        NameCase{"VCCORLIB140.dll", true, false}, NameCase{"VCAMP140.dll", true, false},
        NameCase{"vcamp120d.dll", true, false},
        // MFC<n>*, not MFC followed by a letter.
        NameCase{"MFC140u.dll", true, false}, NameCase{"mfc42.dll", true, false},
        NameCase{"MFCM140.dll", false, false},
        // The system's API set names, in any letter case.
        NameCase{"api-ms-win-crt-runtime-l1-1-0.dll", false, true},
        NameCase{"API-MS-Win-Core-Synch-L1-2-0.dll", false, true},
        NameCase{"ext-ms-win-ntuser-window-l1-1-0.dll", false, true},
        NameCase{"EXT-MS-WIN-RTCORE-NTUSER-SYSCOLORS-L1-1-0.DLL", false, true},
        NameCase{"api-msx.dll", false, false}, NameCase{"apims-win.dll", false, false},
        // Neither.
        NameCase{"KERNEL32.dll", false, false}, NameCase{"ucrtbase.dll", false, false},
        NameCase{"halvodb_companion.dll", false, false}, NameCase{"vc.dll", false, false}),
    [](const testing::TestParamInfo<NameCase>& test) {
      std::string name;
      for (const char c : std::string(test.param.name)) {
        // A test name may hold only letters, digits and underscores, so "vcruntime140_1.dll"
        // becomes "vcruntime140_1_dll". Letter case is kept, which is what keeps MSVCP60.dll and
        // msvcp60.DLL apart as two tests. The cast is needed because std::isalnum is undefined for
        // a negative char.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

TEST(LoadFailure, SortsTheImportsThatStandInTheWayAndNeverLooksForAnApiSet) {
  // What the loader would find for each name; a name not here is found nowhere.
  const std::map<std::string, int> found = {
      {"KERNEL32.dll", 64}, {"other_bitness.dll", 32}, {"no_dll.dll", 0}};
  // Records each question put to the lookup, in order, so that the test can tell a name that was
  // skipped from one that was asked for and not found.
  std::vector<std::string> looked_for;
  const ImportsInTheWay sorted = SortImports(
      {"KERNEL32.dll", "api-ms-win-crt-runtime-l1-1-0.dll", "halvodb_companion.dll",
       "other_bitness.dll", "EXT-MS-WIN-NTUSER-WINDOW-L1-1-0.dll", "no_dll.dll", "MSVCP140.dll"},
      [&](const std::string& name) -> std::optional<int> {
        looked_for.push_back(name);
        const auto at = found.find(name);
        // An empty answer means that the name was found nowhere; 0 means that a file was found but
        // has no bitness to give. The two must not be mixed up, because they end in different
        // lists.
        return at == found.end() ? std::nullopt : std::optional<int>(at->second);
      },
      64);
  // Both lists keep the order of the imports. MSVCP140.dll is listed like any other missing name;
  // telling the runtime apart is left to the words.
  EXPECT_EQ(sorted.missing, (std::vector<std::string>{"halvodb_companion.dll", "MSVCP140.dll"}));
  // Anything found whose bitness is not the 64 asked for lands here: other_bitness.dll with 32 and
  // no_dll.dll with 0. That is why the words for this list say "of the other bitness or not a
  // DLL". KERNEL32.dll, with 64, is in neither list.
  EXPECT_EQ(sorted.other_bitness, (std::vector<std::string>{"other_bitness.dll", "no_dll.dll"}));
  // Seven imports, five lookups: the two API set names are left out in either letter case. They
  // also appear in neither list above, so they are never reported as missing.
  EXPECT_EQ(looked_for,
            (std::vector<std::string>{"KERNEL32.dll", "halvodb_companion.dll", "other_bitness.dll",
                                      "no_dll.dll", "MSVCP140.dll"}));
}

constexpr char kFolder[] = "C:\\desk";
// The advice that ends every message about a needed DLL, except where only runtime DLLs are
// missing and the Redistributable is enough.
constexpr char kWithItsDlls[] =
    "put dbupgrade.exe in the client's own folder, with the DLLs that came with halvodb.dll";

// Passed in as the system's own message. Rows expect it back untouched when there is nothing
// better to say, or with a remark about a damaged library after it.
constexpr char kSystemWords[] = "the system's words";

// A failure, the bitness of the tool that met it and the complete text expected. `tool_bits` is
// apart from the failure because the advice depends on comparing it with the library's own
// bitness: 32 against 64 asks for the 32-bit build.
struct WordsCase {
  const char* name;
  LoadFailure failure;
  int tool_bits;
  std::string words;
};

// Builds a failure in the tool's folder kFolder; rows that need an empty folder build LoadFailure
// themselves. `library_bits` left at 0 means that no bitness could be told. `missing` comes before
// `other_bitness`, and both have the same type, so a row for the second must pass {} for the
// first.
LoadFailure Facts(int code, LibraryEntry entry, int library_bits = 0,
                  std::vector<std::string> missing = {},
                  std::vector<std::string> other_bitness = {}) {
  return LoadFailure{code, kFolder, entry, library_bits,
                     ImportsInTheWay{std::move(missing), std::move(other_bitness)}};
}

// The English and Chinese rows share WordsCase but need separate fixtures, because a TEST_P runs
// over every row instantiated for its fixture and would compare the words of one language with the
// other.
class Words : public testing::TestWithParam<WordsCase> {};

TEST_P(Words, SayWhatToDoOrLeaveItToTheSystem) {
  EXPECT_EQ(LoadFailureWords(GetParam().failure, "halvodb.dll", GetParam().tool_bits, kSystemWords)
                .English(),
            GetParam().words);
}

// Begins the messages for a library that is there but lacks something it imports. The folder is
// already in it, so rows add only the names and the advice.
const std::string kNeeds = std::string("it is in the tool's folder ") + kFolder + " but needs ";

// The code alone does not choose the words. 126 means one thing with nothing in the folder and
// another with a file there, and with only `other_bitness` filled it reads like 193. For 193 the
// bits decide: unequal to the tool's asks for the other build, equal blames a needed DLL or
// damage, 0 adds the damage to the system's words. Code 5 speaks only for a folder in the
// library's place; with a file there, even a known missing DLL is not mentioned. An empty folder
// always leaves it to the system.
INSTANTIATE_TEST_SUITE_P(
    LoadFailure, Words,
    testing::Values(
        WordsCase{"not_in_the_tools_folder", Facts(126, LibraryEntry::kNothing), 64,
                  std::string("it is not in the tool's folder ") + kFolder +
                      ": put dbupgrade.exe in the client's folder, beside its halvodb.dll"},
        WordsCase{"a_folder_in_its_place", Facts(5, LibraryEntry::kFolder), 64,
                  std::string("it is a folder in the tool's folder ") + kFolder +
                      ", not a library: put dbupgrade.exe in the client's folder, beside its "
                      "halvodb.dll"},
        WordsCase{"needs_a_missing_dll", Facts(126, LibraryEntry::kFile, 64, {"companion.dll"}), 64,
                  kNeeds + "companion.dll, which is neither there nor in the system folder: " +
                      kWithItsDlls},
        WordsCase{"needs_three_missing_dlls",
                  Facts(126, LibraryEntry::kFile, 64, {"a.dll", "b.dll", "c.dll"}), 64,
                  kNeeds +
                      "a.dll, b.dll and c.dll, which are neither there nor in the system "
                      "folder: " +
                      kWithItsDlls},
        WordsCase{"needs_the_runtime_64_bit",
                  Facts(126, LibraryEntry::kFile, 64, {"MSVCP140.dll", "VCRUNTIME140.dll"}), 64,
                  kNeeds + "MSVCP140.dll and VCRUNTIME140.dll, which are neither there nor in the "
                           "system folder: install the 64-bit (x64) Microsoft Visual C++ "
                           "Redistributable"},
        WordsCase{"needs_the_runtime_32_bit",
                  Facts(126, LibraryEntry::kFile, 32, {"MSVCP140_CODECVT_IDS.dll"}), 32,
                  kNeeds + "MSVCP140_CODECVT_IDS.dll, which is neither there nor in the system "
                           "folder: install the 32-bit (x86) Microsoft Visual C++ "
                           "Redistributable"},
        WordsCase{"needs_the_runtime_and_another",
                  Facts(126, LibraryEntry::kFile, 64, {"companion.dll", "msvcr120.dll"}), 64,
                  kNeeds +
                      "companion.dll and msvcr120.dll, which are neither there nor in the "
                      "system folder: install the 64-bit (x64) Microsoft Visual C++ "
                      "Redistributable for msvcr120.dll, and " +
                      kWithItsDlls},
        WordsCase{"needs_a_dll_further_down", Facts(126, LibraryEntry::kFile, 64), 64,
                  kNeeds + "another DLL that cannot be found: " + kWithItsDlls},
        WordsCase{"of_the_other_bitness", Facts(193, LibraryEntry::kFile, 32), 64,
                  std::string("halvodb.dll is a 32-bit library and this dbupgrade.exe is 64-bit: "
                              "use the 32-bit build")},
        WordsCase{"of_the_other_bitness_for_a_32_bit_tool", Facts(193, LibraryEntry::kFile, 64), 32,
                  std::string("halvodb.dll is a 64-bit library and this dbupgrade.exe is 32-bit: "
                              "use the 64-bit build")},
        WordsCase{"needs_a_dll_of_the_other_bitness",
                  Facts(193, LibraryEntry::kFile, 64, {}, {"companion.dll"}), 64,
                  std::string("it is a 64-bit library like this dbupgrade.exe, but companion.dll, "
                              "which it needs, is of the other bitness or not a DLL: ") +
                      kWithItsDlls},
        WordsCase{"needs_two_dlls_of_the_other_bitness_as_wine_says_it",
                  Facts(126, LibraryEntry::kFile, 32, {}, {"a.dll", "b.dll"}), 32,
                  std::string("it is a 32-bit library like this dbupgrade.exe, but a.dll and "
                              "b.dll, which it needs, are of the other bitness or not a DLL: ") +
                      kWithItsDlls},
        WordsCase{"damaged_or_a_dll_further_down", Facts(193, LibraryEntry::kFile, 64), 64,
                  std::string("it is a 64-bit library like this dbupgrade.exe, so a DLL it needs "
                              "is of the other bitness or not a DLL, or halvodb.dll is damaged: ") +
                      kWithItsDlls},
        WordsCase{"no_library_at_all", Facts(193, LibraryEntry::kFile, 0), 64,
                  std::string(kSystemWords) + ", or halvodb.dll is damaged: reinstall the client"},
        WordsCase{"another_failure", Facts(5, LibraryEntry::kFile, 64, {"companion.dll"}), 64,
                  kSystemWords},
        WordsCase{"no_folder_known", LoadFailure{126, "", LibraryEntry::kNothing, 0, {}}, 64,
                  kSystemWords},
        WordsCase{"no_folder_known_and_no_library",
                  LoadFailure{193, "", LibraryEntry::kNothing, 0, {}}, 64, kSystemWords}),
    [](const testing::TestParamInfo<WordsCase>& test) { return std::string(test.param.name); });

// The words in Chinese, in GBK as a Chinese console shows them; the folder and
// the system's words are bytes from outside, kept as they came (this file's
// literals are GBK, as the system's words are on such a desk).
class WordsInChinese : public testing::TestWithParam<WordsCase> {};

// Asks the same message object for Chinese in GBK where the test above asks for English, so one
// failure gives both texts.
TEST_P(WordsInChinese, SayWhatToDo) {
  // The system's words are Chinese here, so that the rows which repeat them also show that
  // non-ASCII bytes pass through unchanged.
  EXPECT_EQ(LoadFailureWords(GetParam().failure, "halvodb.dll", GetParam().tool_bits, "系统的话")
                .In(Language::kChinese, Charset::kGbk),
            GetParam().words);
}

// A selection of the English cases, picked where the sentence is built differently. Three names
// are joined with "、" and a final "和". For the runtime together with another DLL the row uses 32
// bits, where the English one uses 64, so it expects the x86 package, and the advice on the
// runtime comes before the one on the folder.
INSTANTIATE_TEST_SUITE_P(
    LoadFailure, WordsInChinese,
    testing::Values(
        WordsCase{"not_in_the_tools_folder", Facts(126, LibraryEntry::kNothing), 64,
                  "它不在本工具的文件夹 C:\\desk 里：请把 dbupgrade.exe 放到客户端的文件夹里，"
                  "和它的 halvodb.dll 放在一起"},
        WordsCase{"needs_three_missing_dlls",
                  Facts(126, LibraryEntry::kFile, 64, {"a.dll", "b.dll", "c.dll"}), 64,
                  "它在本工具的文件夹 C:\\desk 里，但它需要的 a.dll、b.dll 和 c.dll "
                  "都既不在那里，也不在系统文件夹里：请把 dbupgrade.exe "
                  "放到客户端自己的文件夹里，和 halvodb.dll 附带的 DLL 放在一起"},
        WordsCase{"needs_the_runtime_and_another",
                  Facts(126, LibraryEntry::kFile, 32, {"companion.dll", "msvcr120.dll"}), 32,
                  "它在本工具的文件夹 C:\\desk 里，但它需要的 companion.dll 和 msvcr120.dll "
                  "都既不在那里，也不在系统文件夹里：请为 msvcr120.dll 安装 32 位（x86）的 "
                  "Microsoft Visual C++ 运行库（Redistributable），再把 dbupgrade.exe "
                  "放到客户端自己的文件夹里，和 halvodb.dll 附带的 DLL 放在一起"},
        WordsCase{
            "of_the_other_bitness", Facts(193, LibraryEntry::kFile, 32), 64,
            "halvodb.dll 是 32 位的 DLL，而这个 dbupgrade.exe 是 64 位的：请换用 32 位的版本"},
        WordsCase{"no_library_at_all", Facts(193, LibraryEntry::kFile, 0), 64,
                  "系统的话，或者 halvodb.dll 已损坏：请重新安装客户端"},
        WordsCase{"another_failure", Facts(5, LibraryEntry::kFile, 64, {"companion.dll"}), 64,
                  "系统的话"}),
    [](const testing::TestParamInfo<WordsCase>& test) { return std::string(test.param.name); });

}  // namespace
