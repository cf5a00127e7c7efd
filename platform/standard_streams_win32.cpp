#include "platform/standard_streams.h"

// The C runtime marks its descriptors 0 to 2 open even when the process has no
// standard handle, so a descriptor the tool opens never takes their numbers;
// and the tool's own files and locks are handles, which have no numbers to take.
void OpenClosedStandardStreams() {}
