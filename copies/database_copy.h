// A database's copy, made before the run's first write to it, from which a
// database whose upgrade does not reach its stamp is put back: read through
// a handle the caller holds on the database, written to a new file of the
// run's copy folder, checked by SHA-256 against what was read, and synced
// with its folder before the caller writes. The system's part is in
// file_layer.h and sha256.h.
#ifndef DBUPGRADE_COPIES_DATABASE_COPY_H_
#define DBUPGRADE_COPIES_DATABASE_COPY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "digest/sha256.h"
#include "files/file_layer.h"
#include "messages/desk_text.h"
#include "platform/system_error.h"

// A run's copy folder: "<UTC YYYYMMDDThhmmssZ>-<pid>", so that names sort
// by the time the run started, and say which clock that time is on. `utc`
// counts seconds from 1970 in 64 bits. Empty, which no folder can be made
// as, when the name cannot be formed.
std::string CopyFolderName(std::int64_t utc, long pid);

// True for a name that CopyFolderName gives, and for one that earlier copies
// of the tool gave, "<UTC YYYYMMDD-hhmmss>-<pid>".
bool IsCopyFolderName(const std::string& name);

// The time, in seconds from 1970, that a copy folder's name holds; false for
// a name that is none or whose date no clock shows.
bool CopyFolderTime(const std::string& name, std::int64_t* utc);

// Whether the copy folder `a` is older than `b` by the times in their names,
// whichever form each has, then by name; a name that is no copy folder's
// comes after every one that is.
bool CopyFolderOlder(const std::string& a, const std::string& b);

// The time that the copy folder's name `name` holds, local with its offset
// from UTC as every line shows a time; the name itself when it holds none.
std::string CopyFolderShownTime(const std::string& name);

// The copy folder `name`, found at `path`, as a line names it: with the
// local time that its name holds, when it holds one.
DeskText CopyFolderNamed(const std::string& path, const std::string& name);

// Makes the folder CopyFolderName(started, this process) in `parent`, for
// the run that started at `started`, and opens it. Closed, with why, when
// that fails (a name already taken, a link in its place).
File MakeCopyFolder(const File& parent, std::int64_t started, std::string* name,
                    SystemError* error);

struct CopyMade {
  std::uint64_t size = 0;
  Sha256Digest digest{};
  // The copy's own; the database has its id, size and time once put back.
  FileStatus status;
};

// Copies every byte of `source` (OpenToRead's handle, read from its start at
// offsets, so its position and the library's locks stay as they are) into
// the new file `name` of `folder` (MakeCopyFolder's) with the SHA-256 of the
// bytes written, and syncs it and the folder.
// The caller keeps both handles. On any failure the partial copy is removed
// and false returned with why.
bool CopyDatabase(const File& source, const File& folder, const std::string& name, CopyMade* made,
                  SystemError* error);

// The size and SHA-256 of every byte of `file`, read at offsets from its start.
bool DigestFile(const File& file, std::uint64_t* size, Sha256Digest* digest, SystemError* error);

// Of `ended_well`, the names of the copy folders in `copies` of runs that
// ended well, keeps the `keep` newest and removes the others with all they
// hold, never following a link. Other folders of `copies`, and names that
// are not copy folders' names, are not touched: the caller keeps the copy of
// a run that awaits its put-back or a choice. False, with the first
// failure's why, when one could not be removed; the rest are removed all the
// same.
bool KeepNewestCopies(const File& copies, std::vector<std::string> ended_well, std::size_t keep,
                      SystemError* error);

#endif  // DBUPGRADE_COPIES_DATABASE_COPY_H_
