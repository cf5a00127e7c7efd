#include "handover/other_build.h"

// One build for each system: there is nothing to hand over to.
void RunTheOtherBuildWhenTheLibraryNeedsIt() {}
