// The process's standard streams, before the tool opens any file of its own.
#ifndef DBUPGRADE_PLATFORM_STANDARD_STREAMS_H_
#define DBUPGRADE_PLATFORM_STANDARD_STREAMS_H_

// Opens the null device in place of each closed standard stream (0, 1, 2), so
// that no file, lock or socket the tool opens later takes its number and gets
// what the tool prints. Called first thing.
void OpenClosedStandardStreams();

#endif  // DBUPGRADE_PLATFORM_STANDARD_STREAMS_H_
