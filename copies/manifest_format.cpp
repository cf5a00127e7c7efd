/*
 * Builds the manifest's records as sealed text lines and reads such lines back into a Manifest,
 * working on strings alone without touching a file. The Format functions pass their payload
 * through Sealed; ParseManifest reverses this with Unsealed and Words, then applies the records in
 * file order. That order matters: a database, closed or restore record only changes a copy that an
 * earlier copy record added. FindManifestEnd looks at line feeds only, so a torn record still
 * counts as occupied space when the next position is chosen.
 */
#include "copies/manifest_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "digest/crc32.h"
#include "files/plain_name.h"

namespace {

constexpr char kOpening[] = "dbupgrade-copies";
// The first version, whose manifests a reader still takes as they are, and
// the one this tool writes.
constexpr int kFirstVersion = 1;
// Only the writer uses this number. ParseManifest sets no upper limit on the version, so raising
// it keeps older manifests readable.
constexpr int kVersion = 2;

// The checksum covers the payload without the blank and tilde before it; Unsealed must cut at the
// same place.
std::string Sealed(const std::string& payload) {
  return payload + " ~" + Hex32(Crc32(payload)) + "\n";
}

// The payload of a whole line, or none.
std::optional<std::string> Unsealed(const std::string& line) {
  // The last mark is taken, so a payload may itself hold " ~". From the mark to the line's end
  // there must be 10 characters, two for the mark and eight hex digits: "closed a.dat stamped"
  // puts the mark at 20 in a line of 30. An empty line has no mark and yields none.
  const std::size_t mark = line.rfind(" ~");
  if (mark == std::string::npos || line.size() - mark != 10) {
    return std::nullopt;
  }
  const std::string payload = line.substr(0, mark);
  if (line.compare(mark + 2, 8, Hex32(Crc32(payload))) != 0) {
    return std::nullopt;
  }
  return payload;
}

// Splits at every single blank and keeps empty words, so "a  b" gives "a", "" and "b". A doubled
// blank thus changes the word count that ParseManifest tests, and the record is not taken.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t blank = text.find(' ', from);
    const std::size_t to = blank == std::string::npos ? text.size() : blank;
    words.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return words;
}

template <typename T>
bool ReadNumber(const std::string& text, T* number) {
  // strtoull would accept leading blanks and a sign, and would wrap "-1" to a huge value;
  // demanding a digit first rules these out.
  if (text.empty() || !(text[0] >= '0' && text[0] <= '9')) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  // Refuses overflow, trailing characters and values that T cannot hold. For a 32-bit int,
  // 4294967295 becomes -1, which cast back is no longer the same number.
  if (errno != 0 || *end != '\0' ||
      static_cast<unsigned long long>(static_cast<T>(value)) != value) {
    return false;
  }
  *number = static_cast<T>(value);
  return true;
}

// A number that may have a minus sign before its digits.
template <typename T>
bool ReadSignedNumber(const std::string& text, T* number) {
  if (text.empty() || text[0] != '-') {
    return ReadNumber(text, number);
  }
  // The digits are read unsigned and bounded by T's greatest value, so that the negation below
  // cannot overflow: "-5" gives magnitude 5, then -5.
  std::uint64_t magnitude = 0;
  if (!ReadNumber(text.substr(1), &magnitude) ||
      magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
    return false;
  }
  *number = static_cast<T>(-static_cast<T>(magnitude));
  return true;
}

// Takes exactly two lower-case hex digits for each byte, high digit first: "a7" gives 10 * 16 + 7
// = 167. After a failure the digest may be partly filled, so the caller must discard it.
bool ReadDigest(const std::string& text, Sha256Digest* digest) {
  if (text.size() != 2 * digest->size()) {
    return false;
  }
  for (std::size_t i = 0; i < digest->size(); ++i) {
    unsigned value = 0;
    for (std::size_t j = 0; j < 2; ++j) {
      const char c = text[2 * i + j];
      const int nibble = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (nibble < 0) {
        return false;
      }
      value = value * 16 + static_cast<unsigned>(nibble);
    }
    (*digest)[i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

// The const_cast is sound because the manifest passed in is itself not const. The pointer leads
// into `copies` and holds only until the next push_back there.
ManifestCopy* FindCopyToChange(Manifest* manifest, const std::string& name) {
  return const_cast<ManifestCopy*>(FindCopy(*manifest, name));
}

}  // namespace

std::string FormatManifestOpening(long process_id, std::time_t start_time) {
  return Sealed(std::string(kOpening) + " " + std::to_string(kVersion) + " " +
                std::to_string(process_id) + " " +
                std::to_string(static_cast<long long>(start_time)));
}

std::string FormatNewManifest(long process_id, std::time_t start_time) {
  std::string bytes = FormatManifestOpening(process_id, start_time);
  // The max keeps resize from ever cutting the opening record.
  bytes.resize(std::max(kManifestSize, bytes.size()), '\n');
  return bytes;
}

// For "ab\n\n\n" the last other character is at 1, so the next record goes to 3, past the line
// feed that ends "ab". Without any record the position is 0.
ManifestEnd FindManifestEnd(const std::string& bytes) {
  const std::size_t last = bytes.find_last_not_of('\n');
  if (last == std::string::npos) {
    return ManifestEnd{};
  }
  if (last + 1 == bytes.size()) {
    return ManifestEnd{bytes.size(), true};
  }
  return ManifestEnd{last + 2, false};
}

std::string FormatCopyRecord(const ManifestCopy& copy) {
  return Sealed("copy " + copy.name + " " + std::to_string(copy.size) + " " +
                HexDigest(copy.digest));
}

// Writes seven words, the count ParseManifest requires; a missing version therefore becomes "none"
// instead of being left out.
std::string FormatDatabaseRecord(const std::string& name, const DatabaseAtCopy& at_copy) {
  return Sealed("database " + name + " " + std::to_string(at_copy.volume) + " " +
                std::to_string(at_copy.file) + " " + std::to_string(at_copy.size) + " " +
                std::to_string(at_copy.modified_ns) + " " +
                (at_copy.version ? std::to_string(*at_copy.version) : std::string("none")));
}

// Any value but kStamped is written as put-back, so kOpen must not be passed.
std::string FormatClosedRecord(const std::string& name, CopyClosed how) {
  return Sealed("closed " + name + (how == CopyClosed::kStamped ? " stamped" : " put-back"));
}

std::string FormatRestoreRecord(const std::string& name, CopyRestore how) {
  return Sealed((how == CopyRestore::kDone ? "restored " : "restore-begun ") + name);
}

std::optional<Manifest> ParseManifest(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t end = bytes.find('\n', from);
    if (end == std::string::npos) {
      break;  // a record cut before its line feed
    }
    lines.push_back(bytes.substr(from, end - from));
    from = end + 1;
  }
  // Without a whole opening record the rest is not looked at, whatever it holds.
  const std::optional<std::string> opening = lines.empty() ? std::nullopt : Unsealed(lines[0]);
  if (!opening) {
    return std::nullopt;
  }
  const std::vector<std::string> first = Words(*opening);
  int version = 0;
  Manifest manifest;
  long long start = 0;
  // More than four words are accepted, so an opening record may gain fields at its end.
  if (first.size() < 4 || first[0] != kOpening || !ReadNumber(first[1], &version) ||
      version < kFirstVersion || !ReadNumber(first[2], &manifest.process_id) ||
      !ReadNumber(first[3], &start)) {
    return std::nullopt;
  }
  manifest.version = version;
  manifest.start_time = static_cast<std::time_t>(start);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::optional<std::string> payload = Unsealed(lines[i]);
    // Torn records and the empty lines of the room both end up here, and reading goes on with the
    // next line.
    if (!payload) {
      continue;
    }
    const std::vector<std::string> words = Words(*payload);
    ManifestCopy copy;
    // The first copy record of a name wins; a repeated one changes nothing.
    if (words.size() == 4 && words[0] == "copy" && IsPlainName(words[1]) &&
        ReadNumber(words[2], &copy.size) && ReadDigest(words[3], &copy.digest) &&
        FindCopy(manifest, words[1]) == nullptr) {
      copy.name = words[1];
      manifest.copies.push_back(copy);
    } else if (words.size() == 7 && words[0] == "database") {
      ManifestCopy* database = FindCopyToChange(&manifest, words[1]);
      DatabaseAtCopy at_copy;
      std::int32_t version_at_copy = 0;
      const bool version_read = words[6] == "none" || ReadSignedNumber(words[6], &version_at_copy);
      // All fields are read into a local value first, so a record with one bad field leaves the
      // copy without at_copy instead of half filled. Here too the first good record wins.
      if (database != nullptr && !database->at_copy && ReadNumber(words[2], &at_copy.volume) &&
          ReadNumber(words[3], &at_copy.file) && ReadNumber(words[4], &at_copy.size) &&
          ReadSignedNumber(words[5], &at_copy.modified_ns) && version_read) {
        if (words[6] != "none") {
          at_copy.version = version_at_copy;
        }
        database->at_copy = at_copy;
      }
    } else if (words.size() == 3 && words[0] == "closed") {
      // Unlike copy and database records, a later closed record replaces an earlier one.
      ManifestCopy* closed = FindCopyToChange(&manifest, words[1]);
      if (closed != nullptr && words[2] == "stamped") {
        closed->closed = CopyClosed::kStamped;
      } else if (closed != nullptr && words[2] == "put-back") {
        closed->closed = CopyClosed::kPutBack;
      }
    } else if (words.size() == 2 && (words[0] == "restore-begun" || words[0] == "restored")) {
      ManifestCopy* restored = FindCopyToChange(&manifest, words[1]);
      // A restore-begun record after the restored one is a later restore,
      // which finds no copy left to put back.
      if (restored != nullptr && restored->restore != CopyRestore::kDone) {
        restored->restore = words[0] == "restored" ? CopyRestore::kDone : CopyRestore::kBegun;
      }
    }
  }
  return manifest;
}

const ManifestCopy* FindCopy(const Manifest& manifest, const std::string& name) {
  for (const ManifestCopy& copy : manifest.copies) {
    if (copy.name == name) {
      return &copy;
    }
  }
  return nullptr;
}
