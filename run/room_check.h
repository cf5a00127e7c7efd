// The room that a run's copies need, measured in one place for the run's
// checked start and for --status, so that both refuse the same desks.
#ifndef DBUPGRADE_RUN_ROOM_CHECK_H_
#define DBUPGRADE_RUN_ROOM_CHECK_H_

#include <cstdint>
#include <string>

#include "messages/desk_text.h"

// Whether a run would find room for its copies, with its refusal line when not.
struct RoomCheck {
  enum Outcome { kEnough, kNoRoom, kUnknown };
  Outcome outcome = kEnough;
  DeskText refusal;  // kNoRoom and kUnknown: the run's line, with its line feed
};

// The bytes of the change companions of `database` (a file of the current
// folder) that are there; one that cannot be looked at counts none.
std::uint64_t ChangeCompanionBytes(const std::string& database);

// Whether `free_bytes` hold two copies of `database_bytes` (the databases'
// and their change companions' sizes) and the run's spare room.
RoomCheck JudgeRoom(std::uint64_t database_bytes, std::uint64_t free_bytes);

// JudgeRoom on the room left for this user on the file system of
// dbupgrade-data, or of the current folder while there is none (a run makes
// it there); kUnknown when that cannot be had. Makes nothing.
RoomCheck CheckRoomForCopies(std::uint64_t database_bytes);

#endif  // DBUPGRADE_RUN_ROOM_CHECK_H_
