#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dblib/library_loader.h"
#include "dblib/library_loader_win32.h"
#include "dblib/pe_headers.h"
#include "files/link_check_win32.h"
#include "files/windows_paths_win32.h"
#include "handover/build_pairing.h"
#include "handover/other_build.h"
#include "messages/say_on_stderr.h"
#include "run/exit_status.h"
#include "run/run_end.h"

namespace {

const int kToolBits = static_cast<int>(sizeof(void*) * 8);

// The digest of the other build, written after linking by
// packaging/pair_builds.py into a section of its own; volatile, so that the
// zeros it was built with are never taken for what it holds.
__attribute__((section(DBUPGRADE_PAIRING_SECTION),
               used)) volatile std::uint8_t g_other_build_digest[kPairingSlotSize] = {};

// Past this, a file is taken as no build of the tool: the builds are a few
// megabytes, and a 32-bit desk reads this much at ease.
constexpr std::uint64_t kLargestProgram = 64 << 20;
// Enough for the headers that tell a library's bitness.
constexpr DWORD kLibraryHeadRead = 64 << 10;

Sha256Digest OtherBuildDigest() {
  Sha256Digest digest{};
  std::copy(std::begin(g_other_build_digest), std::end(g_other_build_digest), digest.begin());
  return digest;
}

std::wstring OwnPath() {
  return ReadWholeName(
      [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
}

// The bitness of the file at `path`; 0 for one that is missing, unreadable
// or no library of either bitness.
int LibraryBits(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 0;
  }
  std::vector<unsigned char> head(kLibraryHeadRead);
  DWORD got = 0;
  if (!ReadFile(file, head.data(), kLibraryHeadRead, &got, nullptr)) {
    got = 0;
  }
  CloseHandle(file);
  return ReadPeHeaders(head.data(), got).bits;
}

// Every byte of the open file `file`; false when it cannot be read whole or
// is larger than any build.
bool ReadWhole(HANDLE file, std::vector<unsigned char>* bytes) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > kLargestProgram) {
    return false;
  }
  bytes->resize(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < bytes->size()) {
    DWORD got = 0;
    if (!ReadFile(file, bytes->data() + done, static_cast<DWORD>(bytes->size() - done), &got,
                  nullptr) ||
        got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

// The words of the line, alike in each refusal.
struct Facts {
  std::string folder;  // the tool's folder, without its final separator
  std::string tool;    // the running program's file name
  int library_bits = 0;
};

DeskText Bits(int bits) { return DeskText(Msg::kBits, {{"bits", bits}}); }

[[noreturn]] void Refuse(const DeskText& line) {
  SayOnStderr(line);
  EndWithoutRecord(kExitNeedsAPerson);
}

[[noreturn]] void RefuseAsMissing(const Facts& facts) {
  Refuse(DeskText(Msg::kOtherBuildMissing, {{"library", kDatabaseLibraryName},
                                            {"library_bits", Bits(facts.library_bits)},
                                            {"tool", DeskText::Path(facts.tool)},
                                            {"tool_bits", Bits(kToolBits)},
                                            {"other", OtherBuildName(kToolBits)},
                                            {"folder", DeskText::Path(facts.folder)}}));
}

[[noreturn]] void RefuseAsNotOurs(const Facts& facts, const DeskText& why) {
  Refuse(DeskText(Msg::kOtherBuildRefused, {{"library", kDatabaseLibraryName},
                                            {"library_bits", Bits(facts.library_bits)},
                                            {"other", OtherBuildName(kToolBits)},
                                            {"tool", DeskText::Path(facts.tool)},
                                            {"folder", DeskText::Path(facts.folder)},
                                            {"why", why}}));
}

[[noreturn]] void RefuseAsNotStarted(const Facts& facts, const SystemError& error) {
  Refuse(DeskText(Msg::kOtherBuildNotStarted, {{"library", kDatabaseLibraryName},
                                               {"library_bits", Bits(facts.library_bits)},
                                               {"other", OtherBuildName(kToolBits)},
                                               {"reason", ReasonText(error)}}));
}

// The other build's file, opened on its own entry (never through a link)
// and shared for reading alone, so that while it is held nobody can change,
// rename or delete it: the program started is the one checked.
HANDLE OpenOtherBuild(const Facts& facts, const std::wstring& folder, const std::wstring& name) {
  const std::wstring path = folder + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      RefuseAsMissing(facts);
    }
    RefuseAsNotOurs(facts, ReasonText(SystemErrorOf("", static_cast<int>(code))));
  }
  HANDLE parent = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool plain = parent != INVALID_HANDLE_VALUE && IsOwnPlainEntry(file, parent, name);
  if (parent != INVALID_HANDLE_VALUE) {
    CloseHandle(parent);
  }
  if (!plain) {
    RefuseAsNotOurs(facts, DeskText(Msg::kOtherBuildIsALink));
  }
  std::vector<unsigned char> bytes;
  const std::optional<ProgramPairing> pairing =
      ReadWhole(file, &bytes) ? ReadProgramPairing(bytes.data(), bytes.size()) : std::nullopt;
  if (!pairing || pairing->bits == kToolBits || pairing->digest != OtherBuildDigest()) {
    RefuseAsNotOurs(facts, DeskText(Msg::kOtherBuildNotPackedWithThis));
  }
  return file;
}

// The other build's file, held from its check to the process's end, and
// the process that runs it.
HANDLE g_other_build_file = nullptr;
std::atomic<HANDLE> g_other_build{nullptr};

// Ctrl+C and Ctrl+Break reach the other build on the same console, which
// answers them; the console's end leaves this process no more time than it
// gives the other build, whose status it then ends with.
BOOL WINAPI AwaitTheOtherBuild(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    return TRUE;
  }
  DWORD status = static_cast<DWORD>(kExitRefused);
  WaitForSingleObject(g_other_build, INFINITE);
  GetExitCodeProcess(g_other_build, &status);
  ExitProcess(status);
}

// Standard handles go to the other build as they are, so its output lands
// where this build's would have.
void LetInherit(DWORD which, HANDLE* into) {
  *into = GetStdHandle(which);
  if (*into != nullptr && *into != INVALID_HANDLE_VALUE) {
    SetHandleInformation(*into, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

[[noreturn]] void RunInstead(const Facts& facts, const std::wstring& path) {
  std::wstring command_line = L"\"" + path + L"\"" + ArgumentsAfterProgramName(GetCommandLineW());
  const std::wstring bits = std::to_wstring(kToolBits);
  SetEnvironmentVariableW(Widen(kHandedOverVariable).c_str(), bits.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  LetInherit(STD_INPUT_HANDLE, &startup.hStdInput);
  LetInherit(STD_OUTPUT_HANDLE, &startup.hStdOutput);
  LetInherit(STD_ERROR_HANDLE, &startup.hStdError);
  SetConsoleCtrlHandler(AwaitTheOtherBuild, TRUE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    RefuseAsNotStarted(facts, LastSystemError(""));
  }
  g_other_build = process.hProcess;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = static_cast<DWORD>(kExitNeedsAPerson);
  GetExitCodeProcess(process.hProcess, &status);
  EndWithoutRecord(static_cast<int>(status));
}

}  // namespace

void RunTheOtherBuildWhenTheLibraryNeedsIt() {
  if (std::getenv(kHandedOverVariable) != nullptr || !IsPaired(OtherBuildDigest())) {
    return;
  }
  const std::wstring own = OwnPath();
  if (own.empty()) {
    return;
  }
  const std::wstring folder = own.substr(0, own.find_last_of(L"\\/") + 1);
  Facts facts;
  facts.tool = Narrow(own.substr(folder.size()));
  facts.library_bits = LibraryBits(folder + Widen(kDatabaseLibraryName));
  if (facts.library_bits == 0 || facts.library_bits == kToolBits) {
    return;
  }
  facts.folder = Narrow(folder.size() > 1 && folder[folder.size() - 2] != L':'
                            ? folder.substr(0, folder.size() - 1)
                            : folder);
  const std::wstring name = Widen(OtherBuildName(kToolBits));
  g_other_build_file = OpenOtherBuild(facts, folder, name);
  RunInstead(facts, folder + name);
}
