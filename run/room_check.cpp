/*
 * Judges whether the disk has room for a run's copies: CheckRoomForCopies finds the free bytes and
 * hands them to JudgeRoom, which does the arithmetic and words the refusal, while a failed
 * measurement gives kUnknown.
 */
#include "run/room_check.h"

#include "files/companions.h"
#include "files/file_layer.h"
#include "platform/system_error.h"

namespace {

// Room kept free beyond the two copies, for the state, the record and the
// engine's journal.
constexpr std::uint64_t kSpareRoom = 16u << 20;

}  // namespace

std::uint64_t ChangeCompanionBytes(const std::string& database) {
  std::uint64_t bytes = 0;
  for (const char* suffix : kChangeCompanionSuffixes) {
    FileStatus companion;
    SystemError ignored;
    if (StatusOf(database + suffix, &companion, &ignored) && companion.exists) {
      bytes += companion.size;
    }
  }
  return bytes;
}

RoomCheck JudgeRoom(std::uint64_t database_bytes, std::uint64_t free_bytes) {
  // Databases of 100 MiB need 2 * 100 + 16 = 216 MiB, and exactly that much free is still enough.
  const std::uint64_t needed = 2 * database_bytes + kSpareRoom;
  RoomCheck room;
  if (free_bytes < needed) {
    room.outcome = RoomCheck::kNoRoom;
    room.refusal = DeskText(
        Msg::kNoRoom, {{"needed", needed}, {"folder", kDataFolderName}, {"free", free_bytes}});
  }
  return room;
}

RoomCheck CheckRoomForCopies(std::uint64_t database_bytes) {
  SystemError why;
  bool missing = false;
  std::uint64_t free_bytes = 0;
  const File data = OpenDataFolder(false, &why, &missing);
  // Only a data folder reported missing falls back to the current folder; any other failure to
  // open it leaves the room unknown, with its reason in why.
  const bool known = data ? FreeSpace(data, &free_bytes, &why)
                          : missing && FreeSpaceOfCurrentFolder(&free_bytes, &why);
  if (!known) {
    RoomCheck room;
    room.outcome = RoomCheck::kUnknown;
    room.refusal = DeskText(Msg::kRoomUnknown, {{"reason", DescribeText(why)}});
    return room;
  }
  return JudgeRoom(database_bytes, free_bytes);
}
