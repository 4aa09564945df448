// Fixed-length record files.
#include "machine/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "machine/errors.h"
#include "machine/write_fault.h"

namespace machine {
namespace {

void CheckFault(const std::string& path) {
  if (const int e = InjectedWriteFault(path); e != 0) ThrowErrno(e, path);
}

void WriteAll(int fd, std::string_view data, off_t offset, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = offset >= 0 ? ::pwrite(fd, data.data() + done, data.size() - done, offset + done)
                            : ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, path);
    }
    // A write that takes nothing would be tried for ever.
    if (n == 0) ThrowErrno(ENOSPC, path);
    done += static_cast<size_t>(n);
  }
}

// All of `contents` into the open file, and on the disk before the return.
void WriteSynced(int fd, std::string_view contents, const std::string& path) {
  WriteAll(fd, contents, -1, path);
  if (::fsync(fd) != 0) ThrowErrno(errno, path);
}

}  // namespace

int16_t GetInt16(std::string_view rec, size_t offset) {
  if (offset + 2 > rec.size()) return 0;
  uint16_t u = static_cast<uint8_t>(rec[offset]) | (static_cast<uint8_t>(rec[offset + 1]) << 8);
  return static_cast<int16_t>(u);
}

void PutInt16(std::string& rec, size_t offset, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  rec[offset] = static_cast<char>(u & 0xFF);
  rec[offset + 1] = static_cast<char>(u >> 8);
}

float GetSingle(std::string_view rec, size_t offset) {
  if (offset + 4 > rec.size()) return 0;
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(rec[offset + i]);
  float f;
  std::memcpy(&f, &u, sizeof f);
  if (!std::isfinite(f)) return 0;
  return f;
}

void PutSingle(std::string& rec, size_t offset, float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 4; ++i) rec[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::string GetText(std::string_view rec, size_t offset, size_t width) {
  if (offset >= rec.size()) return std::string(width, ' ');
  std::string s(rec.substr(offset, width));
  s.resize(width, ' ');
  return s;
}

void PutText(std::string& rec, size_t offset, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) rec[offset + i] = i < text.size() ? text[i] : ' ';
}

__attribute__((weak)) int InjectedWriteFault(const std::string&) {
  return 0;
}

RecordFile::RecordFile(std::string path, size_t length)
    : path_(std::move(path)),
      length_(length),
      fd_(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
  if (!fd_) ThrowErrno(errno, path_);
}

RecordFile::RecordFile(std::string path, size_t length, UniqueFd fd)
    : path_(std::move(path)), length_(length), fd_(std::move(fd)) {}

RecordFile RecordFile::ReadOnly(std::string path, size_t length) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd && errno != ENOENT) ThrowErrno(errno, path);
  return RecordFile(std::move(path), length, std::move(fd));
}

int RecordFile::Count() const {
  if (!fd_) return 0;
  struct stat st;
  if (::fstat(fd_.Get(), &st) != 0) ThrowErrno(errno, path_);
  return static_cast<int>(static_cast<size_t>(st.st_size) / length_);
}

std::optional<std::string> RecordFile::Read(int n) const {
  std::string rec = ReadRun(n, 1);
  if (rec.empty()) return std::nullopt;
  return rec;
}

std::string RecordFile::ReadRun(int first, int count) const {
  if (!fd_ || first < 1 || count < 1) return {};
  std::string run(static_cast<size_t>(count) * length_, '\0');
  size_t done = 0;
  const off_t offset = static_cast<off_t>(first - 1) * static_cast<off_t>(length_);
  while (done < run.size()) {
    ssize_t got =
        ::pread(fd_.Get(), run.data() + done, run.size() - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, path_);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  run.resize(done - done % length_);
  return run;
}

void RecordFile::Write(int n, std::string_view record) {
  if (!fd_) ThrowErrno(EBADF, path_);
  std::string rec(record.substr(0, length_));
  rec.resize(length_, ' ');
  CheckFault(path_);
  off_t offset = static_cast<off_t>(n - 1) * static_cast<off_t>(length_);
  struct stat st;
  if (::fstat(fd_.Get(), &st) != 0) ThrowErrno(errno, path_);
  try {
    WriteAll(fd_.Get(), rec, offset, path_);
  } catch (...) {
    // A full disk can cut an appended record short; cut the file back so
    // no partial record is left at its end.
    if (offset >= st.st_size && ::ftruncate(fd_.Get(), st.st_size) != 0) {
      // Nothing more can be done; the original failure is the one to report.
    }
    throw;
  }
}

void RecordFile::Sync() {
  if (fd_) ::fdatasync(fd_.Get());
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::nullopt;
    ThrowErrno(errno, path);
  }
  // Sized from the start, one byte over, so a file that does not change
  // while it is read takes one read and the one that sees its end; the
  // message file can be tens of megabytes.
  struct stat st {};
  size_t expected = 8192;
  if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0)
    expected = static_cast<size_t>(st.st_size) + 1;
  std::string out(expected, '\0');
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd.Get(), out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, path);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  out.resize(used);
  return out;
}

namespace {

// More links than this in a row are a loop, as the kernel counts them.
constexpr int kMostLinks = 40;

// The file a rewrite of `path` must land on: where a chain of symbolic
// links ends. A sysop who linked a data file elsewhere wants that file
// written, not the link swapped for a plain copy. A relative link target
// counts from the directory the link sits in. A link to nothing is an error:
// creating its target would write somewhere the sysop never looked.
std::string RewriteTarget(const std::string& path) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) {
      const int e = errno;
      if (e != ENOENT) ThrowErrno(e, path);
      if (hops == 0) return at;  // a new file
      throw FileError(err::kFileNotFound,
                      path + ": a symbolic link to " + at + ", which is not there");
    }
    if (!S_ISLNK(st.st_mode)) return at;
    if (hops == kMostLinks) ThrowErrno(ELOOP, path);
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
    if (ec) ThrowErrno(ec.value(), path);
    at = target.is_absolute() ? target.string()
                              : (std::filesystem::path(at).parent_path() / target).string();
  }
}

}  // namespace

void ReplaceFile(const std::string& link_or_file, std::string_view contents) {
  CheckFault(link_or_file);
  // The temporary file goes beside the file itself, so the rename stays
  // within one directory (and one file system) and keeps any link intact.
  const std::string path = RewriteTarget(link_or_file);
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) ThrowErrno(errno, path);
  try {
    WriteSynced(fd.Get(), contents, path);
  } catch (...) {
    fd.Reset();
    ::unlink(tmp.c_str());
    throw;
  }
  fd.Reset();
  // Keep the old file's permission bits: a sysop's read-only maze stays refused.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (::access(path.c_str(), W_OK) != 0 && errno == EACCES) {
      ::unlink(tmp.c_str());
      ThrowErrno(EACCES, path);
    }
    ::chmod(tmp.c_str(), st.st_mode & 07777);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    ThrowErrno(e, path);
  }
}

void WriteWholeFile(const std::string& path, std::string_view contents, mode_t mode) {
  CheckFault(path);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd) ThrowErrno(errno, path);
  WriteSynced(fd.Get(), contents, path);
}

void CheckReplaceable(const std::string& link_or_file) {
  const std::string path = RewriteTarget(link_or_file);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) ThrowErrno(EISDIR, path);
    if (::access(path.c_str(), W_OK) != 0) ThrowErrno(errno, path);
  } else if (errno != ENOENT) {
    ThrowErrno(errno, path);
  }
  // The temporary file is made beside it.
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) ThrowErrno(errno, path);
}

void AppendToFile(const std::string& path, std::string_view text) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  bool made = false;
  if (!fd && errno == ENOENT) {
    fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    made = static_cast<bool>(fd);
    // Another process made it meanwhile: append to theirs.
    if (!fd && errno == EEXIST)
      fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  }
  if (!fd) ThrowErrno(errno, path);
  try {
    CheckFault(path);
    WriteAll(fd.Get(), text, -1, path);
  } catch (const FileError&) {
    // A log the line never reached is not left behind empty, where it
    // would tell the sysop that something failed but not what.
    if (made) ::unlink(path.c_str());
    throw;
  }
  ReserveAppendSpace(fd.Get());
}

void ReserveAppendSpace(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Blocks kept beyond the end without growing the file: the next lines
  // still fit when the disk has filled up since, which is when a failure
  // is most likely and its line most wanted. Where the file system cannot
  // keep them, the line simply needs free space as before.
  (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, kAppendReserve);
}

void ReserveAppendSpace(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY));
  if (fd) ReserveAppendSpace(fd.Get());
}

}  // namespace machine
