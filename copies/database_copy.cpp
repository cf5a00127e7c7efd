#include "copies/database_copy.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "clock/shown_time.h"
#include "guard/folder_guard.h"
#include "platform/bounded_format.h"

namespace {

// Read and written at a time: small enough to leave the run's peak memory
// as it was, large enough that the system's calls cost little beside the copy.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

constexpr std::size_t kStampDigits = 14;

// The date's and time's digits of a copy folder's name, "YYYYMMDDhhmmss"
// then the process id's: false for a name that is none. The names that
// earlier copies of the tool gave, "YYYYMMDD-hhmmss-<pid>", are UTC as
// today's "YYYYMMDDThhmmssZ-<pid>".
bool CopyFolderDigits(const std::string& name, std::string* digits) {
  static const char kToday[] = "ddddddddTddddddZ-";
  static const char kEarlier[] = "dddddddd-dddddd-";
  const std::string& pattern =
      name.size() > 8 && name[8] == 'T' ? std::string(kToday) : std::string(kEarlier);
  const std::size_t pid_digits = name.size() < pattern.size() ? 0 : name.size() - pattern.size();
  if (pid_digits < 1 || pid_digits > 10) {
    return false;
  }
  digits->clear();
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    const char wanted = i < pattern.size() ? pattern[i] : 'd';
    if (wanted == 'd' ? !digit : name[i] != wanted) {
      return false;
    }
    if (digit) {
      digits->push_back(name[i]);
    }
  }
  return true;
}

SystemError About(SystemError error, const std::string& context) {
  if (error.context.empty()) {
    error.context = context;
  }
  return error;
}

// Every byte of `file` from its start, into the digest.
bool ReadWhole(const File& file, std::uint64_t* size, Sha256Digest* digest, SystemError* error) {
  std::vector<char> chunk(kChunk);
  Sha256 hash;
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    if (!ReadAt(file, offset, chunk.data(), chunk.size(), &got, error)) {
      return false;
    }
    if (got == 0) {
      break;
    }
    hash.Add(chunk.data(), got);
    offset += got;
  }
  if (!hash.Finish(digest)) {
    *error = SystemErrorInWords("", 0, DeskText(Msg::kNoSha256));
    return false;
  }
  *size = offset;
  return true;
}

// Hashes each chunk of a copy on a thread of its own while the next is read
// and this one written: the digest then costs the copy no time of its own.
// Two chunks take turns; a chunk's buffer is read again only once its hash
// is done.
class HashingAside {
 public:
  HashingAside() : worker_([this] { HashChunks(); }) {}
  HashingAside(const HashingAside&) = delete;
  HashingAside& operator=(const HashingAside&) = delete;
  ~HashingAside() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  // Waits until the chunk `which` (0 or 1) is free to be filled again.
  void WaitForChunk(int which) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return pending_[which] == 0; });
  }

  // Hands the first `size` bytes of chunk `which` over to be hashed.
  void Hash(int which, std::size_t size) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      pending_[which] = size;
      order_.push_back(which);
    }
    changed_.notify_all();
  }

  char* Chunk(int which) { return chunks_[which].data(); }

  // The digest of every chunk handed over, once all are hashed.
  bool Finish(Sha256Digest* digest) {
    WaitForChunk(0);
    WaitForChunk(1);
    return hash_.Finish(digest);
  }

 private:
  void HashChunks() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return ending_ || !order_.empty(); });
      if (order_.empty()) {
        return;
      }
      const int which = order_.front();
      order_.erase(order_.begin());
      const std::size_t size = pending_[which];
      lock.unlock();
      hash_.Add(chunks_[which].data(), size);
      lock.lock();
      pending_[which] = 0;
      changed_.notify_all();
    }
  }

  std::vector<char> chunks_[2] = {std::vector<char>(kChunk), std::vector<char>(kChunk)};
  Sha256 hash_;  // the worker's alone until Finish
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t pending_[2] = {0, 0};  // bytes of each chunk still to hash
  std::vector<int> order_;           // chunks handed over, in order
  bool ending_ = false;
  std::thread worker_;  // last: it starts once every member above is made
};

// Every byte of `source` from its start into `copy` at the same offsets,
// and the digest of the bytes written.
bool CopyBytes(const File& source, const File& copy, std::uint64_t* size, Sha256Digest* digest,
               SystemError* error) {
  HashingAside hashing;
  std::uint64_t offset = 0;
  for (int which = 0;; which = 1 - which) {
    hashing.WaitForChunk(which);
    std::size_t got = 0;
    if (!ReadAt(source, offset, hashing.Chunk(which), kChunk, &got, error)) {
      return false;
    }
    if (got == 0) {
      break;
    }
    hashing.Hash(which, got);
    if (!WriteAt(copy, offset, hashing.Chunk(which), got, error)) {
      return false;
    }
    offset += got;
  }
  if (!hashing.Finish(digest)) {
    *error = SystemErrorInWords("", 0, DeskText(Msg::kNoSha256));
    return false;
  }
  *size = offset;
  return true;
}

// The copy takes the source's access rights, which a put-back then keeps.
// The digest is of the bytes written, in the same pass: read back now, the
// copy would come from the system's cache and tell nothing its writes did
// not. It is read from the disk and checked against the digest before any
// put-back.
bool CopyWithDigest(const File& source, const File& copy, const File& folder, CopyMade* made,
                    SystemError* error) {
  return CopyBytes(source, copy, &made->size, &made->digest, error) &&
         CopyAccessRights(source, copy, error) && Sync(copy, error) &&
         StatusOfOpen(copy, &made->status, error) && Sync(folder, error);
}

}  // namespace

std::string CopyFolderName(std::int64_t utc, long pid) {
  const std::string stamp = UtcStampText(utc);
  char name[64];
  if (stamp.empty() || !FormatWhole(name, sizeof name, "%s-%ld", stamp.c_str(), pid)) {
    return "";
  }
  return name;
}

bool IsCopyFolderName(const std::string& name) {
  std::string digits;
  return CopyFolderDigits(name, &digits);
}

bool CopyFolderTime(const std::string& name, std::int64_t* utc) {
  std::string digits;
  if (!CopyFolderDigits(name, &digits)) {
    return false;
  }
  const auto number = [&](std::size_t from, std::size_t size) {
    return std::stoi(digits.substr(from, size));
  };
  CivilTime time;
  time.year = number(0, 4);
  time.month = number(4, 2);
  time.day = number(6, 2);
  time.hour = number(8, 2);
  time.minute = number(10, 2);
  time.second = number(12, 2);
  *utc = SecondsOf(time);
  // A name that no clock could have given, such as a 13th month.
  const CivilTime again = UtcCivilTime(*utc);
  return again.year == time.year && again.month == time.month && again.day == time.day &&
         again.hour == time.hour && again.minute == time.minute && again.second == time.second;
}

bool CopyFolderOlder(const std::string& a, const std::string& b) {
  std::string a_digits;
  std::string b_digits;
  const bool a_named = CopyFolderDigits(a, &a_digits);
  const bool b_named = CopyFolderDigits(b, &b_digits);
  if (a_named != b_named) {
    return a_named;
  }
  const int by_time = a_digits.compare(0, kStampDigits, b_digits, 0, kStampDigits);
  return by_time != 0 ? by_time < 0 : a < b;
}

std::string CopyFolderShownTime(const std::string& name) {
  std::int64_t utc = 0;
  const std::string shown = CopyFolderTime(name, &utc) ? LocalTimeText(utc) : std::string();
  return shown.empty() ? name : shown;
}

DeskText CopyFolderNamed(const std::string& path, const std::string& name) {
  const std::string shown = CopyFolderShownTime(name);
  return shown == name ? DeskText::Bytes(path)
                       : DeskText(Msg::kCopyFolderAt, {{"folder", path}, {"time", shown}});
}

File MakeCopyFolder(const File& parent, std::int64_t started, std::string* name,
                    SystemError* error) {
  *name = CopyFolderName(started, CurrentProcessId());
  return MakeFolderIn(parent, *name, error);
}

bool CopyDatabase(const File& source, const File& folder, const std::string& name, CopyMade* made,
                  SystemError* error) {
  File copy = CreateNewFileIn(folder, name, error);
  if (!copy) {
    return false;
  }
  const bool copied = CopyWithDigest(source, copy, folder, made, error);
  // Closed before a failed copy is removed: on Windows it shares no deletion.
  copy.Close();
  if (!copied) {
    *error = About(*error, name);
    SystemError left;
    (void)RemoveFileIn(folder, name, &left);
  }
  return copied;
}

bool DigestFile(const File& file, std::uint64_t* size, Sha256Digest* digest, SystemError* error) {
  return ReadWhole(file, size, digest, error);
}

bool KeepNewestCopies(const File& copies, std::vector<std::string> ended_well, std::size_t keep,
                      SystemError* error) {
  // Each name once, at its last place, newest first: the order the runs ended.
  std::vector<std::string> newest_first;
  for (auto name = ended_well.rbegin(); name != ended_well.rend(); ++name) {
    if (IsCopyFolderName(*name) &&
        std::find(newest_first.begin(), newest_first.end(), *name) == newest_first.end()) {
      newest_first.push_back(*name);
    }
  }
  // By the time in the name; runs of one second keep the order they ended in,
  // since process ids do not rise with time.
  std::stable_sort(newest_first.begin(), newest_first.end(),
                   [](const std::string& a, const std::string& b) {
                     std::string a_digits;
                     std::string b_digits;
                     return CopyFolderDigits(a, &a_digits) && CopyFolderDigits(b, &b_digits) &&
                            a_digits.compare(0, kStampDigits, b_digits, 0, kStampDigits) > 0;
                   });
  ended_well = newest_first;
  bool all_removed = true;
  for (std::size_t i = keep; i < ended_well.size(); ++i) {
    SystemError why;
    if (!RemoveTreeIn(copies, ended_well[i], &why)) {
      if (all_removed) {
        *error = why;
      }
      all_removed = false;
    }
  }
  return all_removed;
}
