// The testing build's channel to the test that started the tool: lines it
// waits for, and the test's word to go on. The system's part of the switches.
#ifndef DBUPGRADE_HALVODB_TEST_SIGNAL_H_
#define DBUPGRADE_HALVODB_TEST_SIGNAL_H_

#include <string>

// Writes `line` to the test; nothing when no test listens.
void SignalTest(const std::string& line);

// Blocks until the test writes to the channel or closes it; at once when no
// test listens.
void AwaitTest();

#endif  // DBUPGRADE_HALVODB_TEST_SIGNAL_H_
