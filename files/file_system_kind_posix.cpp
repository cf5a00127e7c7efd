#include <sys/vfs.h>

#include <cstdio>

#include "files/file_system_kind.h"

namespace {

struct Known {
  std::uint64_t type;  // statfs's f_type, as <linux/magic.h> names it
  const char* name;
  FileSystemClass what;
};

// ext2 and ext3 share ext4's number; ext4 and those made with large inodes
// keep nanoseconds, as do the others here kept local and fine.
constexpr Known kKnown[] = {
    {0xEF53, "ext4", FileSystemClass::kLocalFineTimes},
    {0x58465342, "xfs", FileSystemClass::kLocalFineTimes},
    {0x9123683E, "btrfs", FileSystemClass::kLocalFineTimes},
    {0x01021994, "tmpfs", FileSystemClass::kLocalFineTimes},
    {0x858458F6, "ramfs", FileSystemClass::kLocalFineTimes},
    {0xF2F52010, "f2fs", FileSystemClass::kLocalFineTimes},
    {0x2FC12FC1, "zfs", FileSystemClass::kLocalFineTimes},
    {0xCA451A4E, "bcachefs", FileSystemClass::kLocalFineTimes},
    {0x3153464A, "jfs", FileSystemClass::kLocalFineTimes},
    {0x794C7630, "overlay", FileSystemClass::kLocalFineTimes},
    {0x5346544E, "ntfs", FileSystemClass::kLocalFineTimes},
    {0x4D44, "vfat", FileSystemClass::kCoarseTimes},
    {0x2011BAB0, "exfat", FileSystemClass::kCoarseTimes},
    {0x6969, "nfs", FileSystemClass::kNetwork},
    {0x517B, "smb", FileSystemClass::kNetwork},
    {0xFF534D42, "cifs", FileSystemClass::kNetwork},
    {0xFE534D42, "smb2", FileSystemClass::kNetwork},
    {0x00C36400, "ceph", FileSystemClass::kNetwork},
    {0x5346414F, "afs", FileSystemClass::kNetwork},
    {0x6B414653, "afs", FileSystemClass::kNetwork},
    {0x73757245, "coda", FileSystemClass::kNetwork},
    {0x564C, "ncp", FileSystemClass::kNetwork},
    {0x01021997, "9p", FileSystemClass::kNetwork},
    {0x01161970, "gfs2", FileSystemClass::kNetwork},
    {0x7461636F, "ocfs2", FileSystemClass::kNetwork},
    {0x0BD00BD0, "lustre", FileSystemClass::kNetwork},
    {0x13661366, "orangefs", FileSystemClass::kNetwork},
};

}  // namespace

FileSystemKind ClassifyFileSystem(const FileSystemFacts& facts) {
  for (const Known& known : kKnown) {
    if (known.type == facts.type) {
      return FileSystemKind{known.what, DeskText::Bytes(known.name)};
    }
  }
  // FUSE among them: sshfs as much as a local one, so not trusted.
  char number[32];
  // At most 18 characters: it cannot be cut short.
  (void)std::snprintf(number, sizeof number, "0x%llX", static_cast<unsigned long long>(facts.type));
  return FileSystemKind{FileSystemClass::kUnknown,
                        DeskText(Msg::kFileSystemType, {{"number", number}})};
}

bool FileSystemKindOf(const std::string& name, FileSystemKind* kind, SystemError* error) {
  struct statfs found;
  if (statfs(name.c_str(), &found) != 0) {
    *error = LastSystemError(name);
    return false;
  }
  FileSystemFacts facts;
  // f_type is a signed word: its bits are the number.
  facts.type = static_cast<std::uint32_t>(found.f_type);
  *kind = ClassifyFileSystem(facts);
  return true;
}
