// Reads the run record back from its open file.
#ifndef DBUPGRADE_CLIENT_FOLDER_RECORD_SCAN_H_
#define DBUPGRADE_CLIENT_FOLDER_RECORD_SCAN_H_

#include "client_folder/record_file.h"
#include "client_folder/record_format.h"

// One pass over the whole record, from the part a trim keeps on
// (record_trim.h).
RecordScan ScanRecordFile(SystemHandle file);

// True when the record's last byte is there and is no line feed: a run cut
// short may have left its last line open.
bool EndsMidLine(SystemHandle file);

#endif  // DBUPGRADE_CLIENT_FOLDER_RECORD_SCAN_H_
