// The run record's format on bytes alone: the lines a run writes.
#include "record/record_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RecordHeader, NamesTheToolTheProcessItsStartAndItsCommandLine) {
  // The array has no null pointer at its end, so the count passed beside it is all that tells
  // where the arguments stop.
  const char* const argv[] = {"dbupgrade.exe", "31"};
  EXPECT_EQ(
      RecordHeader("1.0", 64, 4242, "2026-12-18 19:00:00 +08:00", 2, argv),
      "=== dbupgrade 1.0 64-bit, process 4242, started 2026-12-18 19:00:00 +08:00, command line: "
      "dbupgrade.exe 31\n");
}

// An empty start leaves nothing between "started " and the comma, while the words around it stay.
// ClosingLine differs: with an empty time its "at" goes too.
TEST(RecordHeader, LeavesTheStartOutWhenTheSystemCannotTellIt) {
  const char* const argv[] = {"dbupgrade"};
  EXPECT_EQ(RecordHeader("1.0", 32, 7, "", 1, argv),
            "=== dbupgrade 1.0 32-bit, process 7, started , command line: dbupgrade\n");
}

// Arguments and the program's name come from outside: a line feed in one
// would start a line that looks like the record's own.
TEST(RecordHeader, ShowsEachControlByteFromTheCommandLineEscapedOnItsOneLine) {
  // A tab, a line feed, a carriage return, an escape and a delete byte each become \x and two
  // lowercase hex digits, so the feed turns into \x0a. Backslashes are not doubled, which keeps
  // the path as it was typed.
  const char* const argv[] = {"C:\\desk\\db\tupgrade.exe",
                              "52\n=== process 7 ended with exit status 0", "\r\x1b[2J\x7f"};
  EXPECT_EQ(
      RecordHeader("1.0", 64, 7, "2026-12-18 19:00:00 +08:00", 3, argv),
      "=== dbupgrade 1.0 64-bit, process 7, started 2026-12-18 19:00:00 +08:00, command line: "
      "C:\\desk\\db\\x09upgrade.exe 52\\x0a=== process 7 ended with exit status 0 "
      "\\x0d\\x1b[2J\\x7f\n");
}

// Durations are in seconds with one decimal, even past an hour. 5.04 gives 5.0; 3725.25 is exact
// in binary and so lies halfway, and the expected text takes the even digit, 3725.2. 1e300 would
// need 301 digits before the point, so the whole "after" part goes.
TEST(ClosingLine, NamesTheProcessItsExitStatusTheEndAndHowLongTheRunTook) {
  EXPECT_EQ(
      ClosingLine(4242, 0, "2026-12-18 19:00:05 +08:00", 5.04),
      "=== process 4242 ended with exit status 0 at 2026-12-18 19:00:05 +08:00 after 5.0 s\n");
  EXPECT_EQ(
      ClosingLine(17, 1, "2026-12-18 20:00:00 -05:00", 3725.25),
      "=== process 17 ended with exit status 1 at 2026-12-18 20:00:00 -05:00 after 3725.2 s\n");
  // A clock that cannot tell the time leaves the time out, and only it.
  EXPECT_EQ(ClosingLine(7, 6, "", 0.0), "=== process 7 ended with exit status 6 after 0.0 s\n");
  // A time of more digits than the line holds is left out, never cut.
  EXPECT_EQ(ClosingLine(7, 5, "2026-12-18 20:00:00 -05:00", 1e300),
            "=== process 7 ended with exit status 5 at 2026-12-18 20:00:00 -05:00\n");
}

struct FailedCase {
  const char* name;
  // Filled by position in the cases: database, step, statement, returned code. In {"halvodb.dat",
  // 31, 57, 1} swapping two of the numbers would still compile and only show in the line.
  FailedStatement failed;
  const char* line;
};

class FailedStatementLineTest : public testing::TestWithParam<FailedCase> {};

// The cases reach the ends of the number types: codes of -2147483648 and 2147483647, and statement
// 18446744073709551615, the largest unsigned 64-bit value, which a narrower or signed conversion
// would misprint. The lowest code is spelled -2147483647 - 1 because 2147483648 does not fit an
// int.
TEST_P(FailedStatementLineTest, NamesTheDatabaseTheStepThePositionAndTheCodeAsReturned) {
  const FailedCase& c = GetParam();
  EXPECT_EQ(FailedStatementLine(c.failed), c.line);
}

// The code is the library's, whatever int it is: no meaning is read into it.
INSTANTIATE_TEST_SUITE_P(
    Statements, FailedStatementLineTest,
    testing::Values(
        FailedCase{"AStepsStatement",
                   {"halvodb.dat", 31, 57, 1},
                   "=== failed: halvodb.dat, step 31, statement 57 of its upgrade, Execute "
                   "returned 1\n"},
        FailedCase{"AStampOnAFullDisk",
                   {"NewArbitrage.dat", 5, 7, 13},
                   "=== failed: NewArbitrage.dat, step 5, statement 7 of its upgrade, Execute "
                   "returned 13\n"},
        FailedCase{"ANegativeCode",
                   {"halvodb.dat", 52, 212, -2147483647 - 1},
                   "=== failed: halvodb.dat, step 52, statement 212 of its upgrade, Execute "
                   "returned -2147483648\n"},
        FailedCase{"TheLargestCode",
                   {"halvodb.dat", 29, 18446744073709551615u, 2147483647},
                   "=== failed: halvodb.dat, step 29, statement 18446744073709551615 of its "
                   "upgrade, Execute returned 2147483647\n"}),
    [](const testing::TestParamInfo<FailedCase>& test) { return std::string(test.param.name); });

// The flag says how to read the text: as the answer itself, or, from NotKnown, as the reason that
// is shown in brackets after "not known".
SystemAnswer Known(const char* text) { return SystemAnswer{true, text}; }
SystemAnswer NotKnown(const char* why) { return SystemAnswer{false, why}; }

struct DeskCase {
  const char* name;
  SystemAnswer computer;
  SystemAnswer user;
  SystemAnswer folder;
  const char* line;
};

class DeskLineTest : public testing::TestWithParam<DeskCase> {};

// Values are not quoted, so the comma in "C:\Client, 2026" stands bare; the folder comes last and
// runs to the end of the line. A reason may hold brackets of its own, as in "(Access is denied
// (error 5))".
TEST_P(DeskLineTest, NamesTheComputerTheUserAndTheFolderOnOneLine) {
  const DeskCase& c = GetParam();
  EXPECT_EQ(DeskLine(c.computer, c.user, c.folder), c.line);
}

// Names come from the system, and a computer's or a folder's may hold any
// byte: a line feed in one would start a line that looks like the record's own.
INSTANTIATE_TEST_SUITE_P(
    Desks, DeskLineTest,
    testing::Values(
        DeskCase{"AsTheSystemNamesThem", Known("DESK-7"), Known("zhang"), Known("C:\\Client, 2026"),
                 "=== computer DESK-7, user zhang, folder C:\\Client, 2026\n"},
        DeskCase{"EachControlByteEscaped", Known("desk\n=== process 1 ended with exit status 0"),
                 Known("\tzhang\x7f"), Known("/srv/\r\x1b[2Jclient"),
                 "=== computer desk\\x0a=== process 1 ended with exit status 0, user "
                 "\\x09zhang\\x7f, folder /srv/\\x0d\\x1b[2Jclient\n"},
        DeskCase{"WhatTheSystemCannotTellSaidWithWhy", NotKnown("Access is denied (error 5)"),
                 Known("root"), NotKnown("No such file or directory"),
                 "=== computer not known (Access is denied (error 5)), user root, folder not known "
                 "(No such file or directory)\n"}),
    [](const testing::TestParamInfo<DeskCase>& test) { return std::string(test.param.name); });

LibraryFacts Library(const char* path, SystemAnswer size, SystemAnswer version,
                     const char* no_version, SystemAnswer sha256) {
  LibraryFacts facts;
  facts.path = path;
  facts.size = size;
  facts.file_version = version;
  // Separates a library that has no version from one whose version could not be read. With text
  // here the line says "no file version" and gives that text; when it is empty, file_version
  // supplies either the version or the reason it is not known.
  facts.no_file_version = no_version;
  facts.sha256 = sha256;
  return facts;
}

struct LibraryCase {
  const char* name;
  LibraryFacts library;
  const char* line;
};

class LibraryLineTest : public testing::TestWithParam<LibraryCase> {};

// The wording of the size depends on the answer: a known one reads "4096 bytes", an unknown one
// "size not known" with its reason and no unit. The path is escaped as the names in the desk line
// are, so a line feed in it becomes \x0a.
TEST_P(LibraryLineTest, NamesTheFileItsSizeVersionAndDigestOnOneLine) {
  const LibraryCase& c = GetParam();
  EXPECT_EQ(LibraryLine(c.library), c.line);
}

// The expected lines spell the digest out again, since a literal cannot take in a constant; a
// change here has to be made in both of them too.
constexpr char kDigest[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

INSTANTIATE_TEST_SUITE_P(
    Libraries, LibraryLineTest,
    testing::Values(
        LibraryCase{"WithItsFileVersion",
                    Library("C:\\Client\\halvodb.dll", Known("1234567"), Known("6.8.3.1201"), "",
                            Known(kDigest)),
                    "=== library C:\\Client\\halvodb.dll, 1234567 bytes, file version 6.8.3.1201, "
                    "SHA-256 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\n"},
        LibraryCase{"WithoutOneSaidPlainly",
                    Library("/opt/client/libhalvodb.so", Known("4096"), SystemAnswer{},
                            "Linux libraries carry none", Known(kDigest)),
                    "=== library /opt/client/libhalvodb.so, 4096 bytes, no file version (Linux "
                    "libraries carry none), SHA-256 "
                    "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\n"},
        LibraryCase{
            "WhatCouldNotBeReadSaidWithWhy",
            Library("/opt/client\n/libhalvodb.so", Known("4096"), SystemAnswer{},
                    "Linux libraries carry none", NotKnown("Input/output error")),
            "=== library /opt/client\\x0a/libhalvodb.so, 4096 bytes, no file version (Linux "
            "libraries carry none), SHA-256 not known (Input/output error)\n"},
        LibraryCase{
            "NotOpenForReading",
            Library("C:\\Client\\halvodb.dll", NotKnown("it could not be opened"),
                    NotKnown("it could not be opened"), "", NotKnown("it could not be opened")),
            "=== library C:\\Client\\halvodb.dll, size not known (it could not be opened), "
            "file version not known (it could not be opened), SHA-256 not known (it could "
            "not be opened)\n"}),
    [](const testing::TestParamInfo<LibraryCase>& test) { return std::string(test.param.name); });

}  // namespace
