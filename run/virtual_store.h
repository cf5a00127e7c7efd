// Where Windows keeps the files of a program that it virtualizes (an old
// 32-bit client without a manifest, in a folder that only administrators may
// write, run without their rights): under the user's
// %LOCALAPPDATA%\VirtualStore, at the folder's path after its drive. That
// client reads and writes its copies there; this tool, which has a manifest,
// sees the folder's own files, which the client no longer uses.
#ifndef DBUPGRADE_RUN_VIRTUAL_STORE_H_
#define DBUPGRADE_RUN_VIRTUAL_STORE_H_

#include <optional>
#include <string>
#include <vector>

// A file of the current folder, and the copy that Windows keeps of it.
struct RedirectedFile {
  std::string here;        // its full path in the current folder
  std::string redirected;  // the full path of the copy the client uses
};

// The first of `names`, files of the current folder, of which Windows keeps
// such a copy: an entry there of any kind, a link's own (never followed).
// None when there is none, or its place cannot be told; always none on Linux.
std::optional<RedirectedFile> FindRedirectedCopy(const std::vector<std::string>& names);

#endif  // DBUPGRADE_RUN_VIRTUAL_STORE_H_
