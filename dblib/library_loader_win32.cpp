#include "dblib/library_loader_win32.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dblib/library_abi.h"
#include "dblib/library_loader.h"

const char* const kDatabaseLibraryName = "halvodb.dll";

namespace {

constexpr wchar_t kDatabaseLibraryNameW[] = L"halvodb.dll";

std::string SystemErrorText(DWORD code) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = "error " + std::to_string(code);
  if (length != 0 && text != nullptr) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
      --length;
    }
    result.assign(text, length);
    // Some texts name the file as an insert, such as "%1 is not a valid
    // Win32 application."; inserts are not expanded, so fill in this one.
    const std::size_t insert = result.find("%1");
    if (insert != std::string::npos) {
      result.replace(insert, 2, kDatabaseLibraryName);
    }
    result += " (error " + std::to_string(code) + ")";
  }
  LocalFree(text);
  return result;
}

// The folder of this program, with its final separator; empty with the last
// error set when the system cannot say.
std::wstring OwnFolder() {
  std::wstring path = ReadWholeName(
      [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
  if (!path.empty()) {
    path.erase(path.find_last_of(L"\\/") + 1);
  }
  return path;
}

// The Windows system folder, with its final separator; empty when the system
// cannot say.
std::wstring SystemFolder() {
  std::wstring path = ReadWholeName([](wchar_t* buffer, DWORD size) {
    const UINT length = GetSystemDirectoryW(buffer, size);
    // A folder too long for the buffer gives the size it needs instead.
    return length < size ? length : size;
  });
  if (!path.empty() && path.back() != L'\\') {
    path += L'\\';
  }
  return path;
}

// A text in the system's code page, like the rest of the line.
std::string Narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? size : 0, '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

std::wstring Widen(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(size > 0 ? size : 0, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The folder as the message names it: without its final separator, except
// for a drive's root.
std::string FolderName(std::wstring folder) {
  if (folder.size() > 1 && folder[folder.size() - 2] != L':') {
    folder.pop_back();
  }
  return Narrow(folder);
}

DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool IsFile(const std::wstring& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

const int kToolBits = static_cast<int>(sizeof(void*) * 8);

// What a PE file's headers say, as far as the messages need it: the bitness
// of the machine it is built for (0 for a file that is no library of either
// bitness) and the DLLs its import table names.
struct LibraryHeaders {
  int bits = 0;
  std::vector<std::string> imports;
};

// Reads parts of a file by their offsets; owns the open file.
class PeFile {
 public:
  explicit PeFile(const std::wstring& path) : file_(_wfopen(path.c_str(), L"rb"), std::fclose) {}

  template <typename T>
  bool Read(long offset, T* value) {
    return file_ != nullptr && offset >= 0 && std::fseek(file_.get(), offset, SEEK_SET) == 0 &&
           std::fread(value, sizeof *value, 1, file_.get()) == 1;
  }

  // A name of at most 255 bytes ending in a NUL.
  bool ReadName(long offset, std::string* name) {
    char buffer[256] = {};
    if (file_ == nullptr || offset < 0 || std::fseek(file_.get(), offset, SEEK_SET) != 0) {
      return false;
    }
    const std::size_t length = std::fread(buffer, 1, sizeof buffer, file_.get());
    const void* end = std::memchr(buffer, '\0', length);
    if (end == nullptr) {
      return false;
    }
    name->assign(buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer));
    return !name->empty();
  }

 private:
  std::unique_ptr<FILE, int (*)(FILE*)> file_;
};

// Offsets past this are taken for a damaged file; it leaves room for the
// import table's 1024 entries after any offset without overflow of a long.
constexpr long kLargestOffset = 0x40000000;

// The file offset of an address in the loaded image, or -1 for one that no
// section holds.
long FileOffset(const std::vector<IMAGE_SECTION_HEADER>& sections, DWORD address) {
  for (const IMAGE_SECTION_HEADER& section : sections) {
    const DWORD size = section.Misc.VirtualSize > section.SizeOfRawData ? section.Misc.VirtualSize
                                                                        : section.SizeOfRawData;
    if (address >= section.VirtualAddress && address - section.VirtualAddress < size) {
      const unsigned long long offset = static_cast<unsigned long long>(section.PointerToRawData) +
                                        (address - section.VirtualAddress);
      return offset < kLargestOffset ? static_cast<long>(offset) : -1;
    }
  }
  return -1;
}

// Where the import table is, from the optional header of either bitness.
template <typename OptionalHeader>
bool ReadImportDirectory(PeFile* file, long offset, const IMAGE_FILE_HEADER& header,
                         IMAGE_DATA_DIRECTORY* imports) {
  OptionalHeader optional{};
  if (header.SizeOfOptionalHeader < sizeof optional || !file->Read(offset, &optional) ||
      optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) {
    return false;
  }
  *imports = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  return true;
}

// The headers of a PE file; a part that cannot be read is left out. At most
// 1024 imports are read, far more than any library has.
LibraryHeaders ReadLibraryHeaders(const std::wstring& path) {
  LibraryHeaders headers;
  PeFile file(path);
  IMAGE_DOS_HEADER dos{};
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  if (!file.Read(0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew >= kLargestOffset ||
      !file.Read(dos.e_lfanew, &signature) || signature != IMAGE_NT_SIGNATURE ||
      !file.Read(dos.e_lfanew + 4, &header)) {
    return headers;
  }
  switch (header.Machine) {
    case IMAGE_FILE_MACHINE_I386:
      headers.bits = 32;
      break;
    case IMAGE_FILE_MACHINE_AMD64:
      headers.bits = 64;
      break;
    default:
      return headers;
  }
  const long optional = dos.e_lfanew + 4 + static_cast<long>(sizeof header);
  IMAGE_DATA_DIRECTORY imports{};
  const bool read =
      headers.bits == 32
          ? ReadImportDirectory<IMAGE_OPTIONAL_HEADER32>(&file, optional, header, &imports)
          : ReadImportDirectory<IMAGE_OPTIONAL_HEADER64>(&file, optional, header, &imports);
  if (!read) {
    return headers;
  }
  std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
  const long first_section = optional + header.SizeOfOptionalHeader;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (!file.Read(first_section + static_cast<long>(i * sizeof(IMAGE_SECTION_HEADER)),
                   &sections[i])) {
      return headers;
    }
  }
  const long table =
      imports.VirtualAddress == 0 ? -1 : FileOffset(sections, imports.VirtualAddress);
  for (long i = 0; table >= 0 && i < 1024; ++i) {
    IMAGE_IMPORT_DESCRIPTOR descriptor{};
    std::string name;
    if (!file.Read(table + i * static_cast<long>(sizeof descriptor), &descriptor) ||
        descriptor.Name == 0 || !file.ReadName(FileOffset(sections, descriptor.Name), &name)) {
      break;
    }
    headers.imports.push_back(name);
  }
  return headers;
}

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

// API set names stand for the system's own DLLs; the system resolves them
// without a file of that name.
bool IsApiSet(const std::string& name) {
  const std::string lower = Lower(name);
  return StartsWith(lower, "api-ms-") || StartsWith(lower, "ext-ms-");
}

// A DLL of the Microsoft C++ runtime, which a library built by Microsoft's
// compiler needs and which the Visual C++ Redistributable installs. msvcrt.dll
// and msvcp60.dll are the system's own.
bool IsMicrosoftRuntime(const std::string& name) {
  const std::string lower = Lower(name);
  const auto digit_after = [&lower](const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    return StartsWith(lower, prefix) && lower.size() > length && lower[length] >= '0' &&
           lower[length] <= '9';
  };
  return (digit_after("msvcp") && !StartsWith(lower, "msvcp60.")) || digit_after("msvcr") ||
         digit_after("mfc") || StartsWith(lower, "vcruntime") || StartsWith(lower, "concrt") ||
         StartsWith(lower, "vccorlib") || StartsWith(lower, "vcomp") || StartsWith(lower, "vcamp");
}

// "a", "a and b", "a, b and c".
std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return list;
}

// The DLLs that halvodb.dll imports, sorted by what stands in their way: not
// found where the loader looks (the tool's folder, then the system folder),
// or found with another bitness than the tool's, or not a DLL at all.
struct Dependencies {
  std::vector<std::string> missing;
  std::vector<std::string> other_bitness;
};

Dependencies ReadDependencies(const std::wstring& folder) {
  Dependencies dependencies;
  const std::wstring system = SystemFolder();
  for (const std::string& name : ReadLibraryHeaders(folder + kDatabaseLibraryNameW).imports) {
    if (IsApiSet(name)) {
      continue;
    }
    const std::wstring wide = Widen(name);
    std::wstring path;
    if (IsFile(folder + wide)) {
      path = folder + wide;
    } else if (!system.empty() && IsFile(system + wide)) {
      path = system + wide;
    }
    if (path.empty()) {
      dependencies.missing.push_back(name);
    } else if (ReadLibraryHeaders(path).bits != kToolBits) {
      dependencies.other_bitness.push_back(name);
    }
  }
  return dependencies;
}

const char kWithItsDlls[] =
    "put dbupgrade.exe in the client's own folder, with the DLLs that came with halvodb.dll";

std::string ToolBits() { return std::to_string(kToolBits) + "-bit"; }

// halvodb.dll is beside the tool and of its bitness, but the DLLs it needs
// stand in the way. Names them when its import table says which: Windows
// reports one of the other bitness, or a file that is no DLL, as error 193,
// Wine as 126. Empty when the import table names none that stands in the way.
std::string DependencyText(const std::wstring& folder, const std::string& suffix) {
  const Dependencies dependencies = ReadDependencies(folder);
  const std::vector<std::string>& missing = dependencies.missing;
  if (!missing.empty()) {
    std::vector<std::string> runtime;
    std::vector<std::string> other;
    for (const std::string& name : missing) {
      (IsMicrosoftRuntime(name) ? runtime : other).push_back(name);
    }
    std::string advice = kWithItsDlls;
    if (!runtime.empty()) {
      advice = "install the " + std::string(kToolBits == 64 ? "64-bit (x64)" : "32-bit (x86)") +
               " Microsoft Visual C++ Redistributable";
      if (!other.empty()) {
        advice += " for " + NameList(runtime) + ", and " + kWithItsDlls;
      }
    }
    return "it is in the tool's folder " + FolderName(folder) + " but needs " + NameList(missing) +
           (missing.size() == 1 ? ", which is" : ", which are") +
           " neither there nor in the system folder: " + advice + suffix;
  }
  if (!dependencies.other_bitness.empty()) {
    const std::size_t count = dependencies.other_bitness.size();
    return "it is a " + ToolBits() + " library like this dbupgrade.exe, but " +
           NameList(dependencies.other_bitness) + ", which it needs, " +
           (count == 1 ? "is" : "are") + " of the other bitness or not a DLL: " + kWithItsDlls +
           suffix;
  }
  return std::string();
}

// Why the library did not load, in words that tell the desk what to do where
// the system's own text would mislead: a missing dependency reads like a
// missing halvodb.dll, a library of the other bitness or one that needs a DLL
// of the other bitness like a broken file, a folder in its place like a
// question of rights.
std::string LoadFailureText(DWORD code) {
  const std::string suffix = " (error " + std::to_string(code) + ")";
  const std::wstring folder = OwnFolder();
  if (folder.empty()) {
    return SystemErrorText(code);
  }
  const std::wstring library = folder + kDatabaseLibraryNameW;
  if (IsFolder(library)) {
    return "it is a folder in the tool's folder " + FolderName(folder) +
           ", not a library: put dbupgrade.exe in the client's folder, beside its halvodb.dll" +
           suffix;
  }
  if (code == ERROR_MOD_NOT_FOUND) {
    if (!IsFile(library)) {
      return "it is not in the tool's folder " + FolderName(folder) +
             ": put dbupgrade.exe in the client's folder, beside its halvodb.dll" + suffix;
    }
    const std::string text = DependencyText(folder, suffix);
    if (!text.empty()) {
      return text;
    }
    return "it is in the tool's folder " + FolderName(folder) +
           " but needs another DLL that cannot be found: " + kWithItsDlls + suffix;
  }
  if (code == ERROR_BAD_EXE_FORMAT) {
    const int library_bits = ReadLibraryHeaders(library).bits;
    if (library_bits != 0 && library_bits != kToolBits) {
      const std::string bits = std::to_string(library_bits) + "-bit";
      return "halvodb.dll is a " + bits + " library and this dbupgrade.exe is " + ToolBits() +
             ": use the " + bits + " build" + suffix;
    }
    if (library_bits == kToolBits) {
      const std::string text = DependencyText(folder, suffix);
      if (!text.empty()) {
        return text;
      }
      return "it is a " + ToolBits() +
             " library like this dbupgrade.exe, so a DLL it needs is"
             " of the other bitness or not a DLL, or halvodb.dll is damaged: " +
             kWithItsDlls + suffix;
    }
  }
  return SystemErrorText(code);
}

}  // namespace

std::wstring ReadWholeName(const std::function<DWORD(wchar_t* buffer, DWORD size)>& read) {
  // 32767 characters and the terminating NUL.
  constexpr DWORD kLongestPath = 32768;
  for (DWORD size = MAX_PATH;; size = size * 2 < kLongestPath ? size * 2 : kLongestPath) {
    std::wstring name(size, L'\0');
    const DWORD length = read(name.data(), size);
    if (length == 0) {
      return std::wstring();
    }
    if (length < size) {
      name.resize(length);
      return name;
    }
    if (size == kLongestPath) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return std::wstring();
    }
  }
}

HMODULE LoadDatabaseLibraryFromOwnFolder() {
  const std::wstring folder = OwnFolder();
  if (folder.empty()) {
    return nullptr;
  }
  SetDllDirectoryW(L"");
  return LoadLibraryExW((folder + kDatabaseLibraryNameW).c_str(), nullptr,
                        LOAD_WITH_ALTERED_SEARCH_PATH);
}

CreateDbFn LoadDatabaseFactory(std::string* error) {
  HMODULE library = LoadLibraryExA(kDatabaseLibraryName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  // Windows 7 without its 2011 loader update refuses the flag.
  if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    library = LoadDatabaseLibraryFromOwnFolder();
  }
  if (library == nullptr) {
    *error = LoadFailureText(GetLastError());
    return nullptr;
  }
  FARPROC factory = GetProcAddress(library, kFactoryName);
  if (factory == nullptr) {
    *error = "no export " + std::string(kFactoryName) + ": " + SystemErrorText(GetLastError());
    return nullptr;
  }
  return reinterpret_cast<CreateDbFn>(reinterpret_cast<void*>(factory));
}
