/*
 * Picks the message that names an outside stop; a cause not tested by name, kNone and kRun
 * included, gets the console-ending words.
 */
#include "stop/stop_request.h"

DeskText StopCauseWords(StopCause cause) {
  return DeskText(cause == StopCause::kCtrlC       ? Msg::kCauseCtrlC
                  : cause == StopCause::kCtrlBreak ? Msg::kCauseCtrlBreak
                  : cause == StopCause::kTerminate ? Msg::kCauseTerminate
                  : cause == StopCause::kHangUp    ? Msg::kCauseHangUp
                                                   : Msg::kCauseConsoleEnding);
}
