// Directory search and byte files in the process's current directory. The
// program's file names are code page 437; on disk they are UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "machine/dos/dos.h"
#include "machine/dos/text.h"

namespace machine {

namespace {

struct SearchState {
  std::vector<SearchRec> found;
  std::size_t next = 0;
  std::int16_t error = 0;
};

SearchState search;
FileKeeper keeper;

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// '*' matches any run of characters (dots included), '?' exactly one; letters
// match without regard to case. Backtracks to the last '*' only, which is
// enough for a glob.
bool MaskMatches(std::string_view mask, std::string_view name) {
  std::size_t m = 0, n = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      star_n = n;
    } else if (m < mask.size() && (mask[m] == '?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool NameBefore(const SearchRec& a, const SearchRec& b) {
  const auto fold_less = [](char x, char y) { return FoldCase(x) < FoldCase(y); };
  if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                   fold_less)) {
    return true;
  }
  if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                   fold_less)) {
    return false;
  }
  return a.name < b.name;
}

void Deliver(SearchRec& rec) {
  if (search.next < search.found.size()) {
    rec = search.found[search.next++];
    search.error = 0;
  } else {
    search.error = kDosNoMoreFiles;
  }
}

std::filesystem::path DiskPath(const std::string& cp437_name) {
  return std::filesystem::path(Utf8FromCp437(cp437_name));
}

}  // namespace

void ResetSearchState() { search = SearchState{}; }

void SetFileKeeper(const FileKeeper& k) { keeper = k; }

// Only names the program can write back are listed: a name on disk that is
// not UTF-8 or has a character outside code page 437 could not be opened
// under its converted name.
void FindFirst(const std::string& mask, std::uint8_t /*attributes*/, SearchRec& rec) {
  search = SearchState{};
  if (keeper.refresh) keeper.refresh();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    const std::string disk_name = it->path().filename().string();
    const std::string name = Cp437FromUtf8(disk_name);
    if (Utf8FromCp437(name) != disk_name) continue;
    if (!MaskMatches(mask, name)) continue;
    std::error_code size_ec;
    const std::uintmax_t size = it->file_size(size_ec);
    SearchRec found;
    found.name = name;
    found.size = static_cast<std::uint32_t>(
        std::min<std::uintmax_t>(size_ec ? 0 : size, std::numeric_limits<std::uint32_t>::max()));
    search.found.push_back(std::move(found));
  }
  std::sort(search.found.begin(), search.found.end(), NameBefore);
  Deliver(rec);
}

void FindNext(SearchRec& rec) { Deliver(rec); }

std::int16_t DosError() { return search.error; }

// Opened without blocking, so that a FIFO cannot hold the program; only a
// regular file is read, and read(2) is used directly because libstdc++'s
// stream iterators throw on a read error (EIO).
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& name,
                                                       std::size_t max_bytes) {
  try {
    const std::filesystem::path path = DiskPath(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      std::vector<std::uint8_t> bytes(max_bytes);
      std::size_t done = 0;
      bool failed = false;
      while (done < max_bytes) {
        const ssize_t n = ::read(fd, bytes.data() + done, max_bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          failed = true;
          break;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
      }
      if (!failed) {
        bytes.resize(done);
        result = std::move(bytes);
      }
    }
    ::close(fd);
    return result;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

namespace {

// The mode a new file gets: the target's, or what the umask allows.
mode_t NewFileMode(const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file a name stands for: symbolic links followed, each relative to its
// own directory, so that the link stays and its file is replaced. Nothing
// for a chain the kernel would refuse too (a loop) or a link it cannot read.
std::optional<std::filesystem::path> FollowLinks(std::filesystem::path path) {
  constexpr int kMaxLinks = 40;  // Linux's own limit
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) return std::nullopt;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::nullopt;
}

// Why a save may not replace what is at target, empty when it may: nothing
// is there yet, or a file the user could write. Replacing goes through a
// rename, which needs only the directory's permission, so the file's own is
// asked for here. Root passes every access check; a file without any write
// bit (chmod a-w, the usual write protection, like DOS's read-only
// attribute) is refused to root as well.
std::string WhyNotReplace(const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 ||
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return "write-protected";
  }
  return {};
}

// A replaced file keeps its owner where the user may give it (root may).
void KeepOwner(int fd, const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return;
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not permitted: the new file belongs to the user, as a new file would.
  }
}

void SyncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

namespace {

// The one way a file is replaced; keep: hand the bytes to the keeper first
// (the program's own files of the current directory).
bool Replace(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, bool keep,
             std::string& reason) {
  const std::optional<std::filesystem::path> target = FollowLinks(path);
  if (!target) {
    reason = "its links go round in a loop or cannot be read";
    return false;
  }
  if (target->filename().empty()) {
    reason = "a folder, not a file";
    return false;
  }
  reason = WhyNotReplace(*target);
  if (!reason.empty()) return false;
  // Only files of the current directory are kept (not the recordings' scratch files).
  if (keep && keeper.keep && !target->has_parent_path() && !keeper.keep(target->string(), bytes)) {
    reason = "the browser did not store it";
    return false;
  }
  std::string temp = target->string() + ".tmpXXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  int failure = 0;
  const auto check = [&](bool ok) {
    if (!ok && failure == 0) failure = errno != 0 ? errno : EIO;
  };
  check(WriteAll(fd, bytes));
  check(failure != 0 || ::fchmod(fd, NewFileMode(*target)) == 0);
  KeepOwner(fd, *target);
  check(failure != 0 || ::fsync(fd) == 0);
  check(::close(fd) == 0);
  check(failure != 0 || ::rename(temp.c_str(), target->c_str()) == 0);
  if (failure != 0) {
    ::unlink(temp.c_str());
    reason = std::strerror(failure);
    return false;
  }
  SyncDirectory(target->parent_path());
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::string& name, std::span<const std::uint8_t> bytes) {
  std::string reason;
  return Replace(DiskPath(name), bytes, true, reason);
}

bool WriteHostFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes,
                            std::string& reason) {
  // "dir/" names a folder; the path library would take it for a file "".
  if (!path.empty() && path.back() == '/') {
    reason = "a folder, not a file";
    return false;
  }
  return Replace(std::filesystem::path(path), bytes, false, reason);
}

}  // namespace machine
