// Fixed-length records of little-endian fields in a data file.
//
// Each record type is a table of offsets over a byte buffer; this file has
// the field codecs and the file access. A record is always written whole in
// one call, and a file rewritten whole goes through a temporary file and a
// rename, so a kill or a full disk never leaves a torn record behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/unique_fd.h"

namespace machine {

// Field codecs over a record buffer.
int16_t GetInt16(std::string_view rec, size_t offset);
void PutInt16(std::string& rec, size_t offset, int16_t v);
// An IEEE single; NaN and infinities read as 0 so no impossible value
// reaches the game.
float GetSingle(std::string_view rec, size_t offset);
void PutSingle(std::string& rec, size_t offset, float v);
std::string GetText(std::string_view rec, size_t offset, size_t width);
// Pads with blanks or cuts to the width.
void PutText(std::string& rec, size_t offset, size_t width, std::string_view text);

class RecordFile {
 public:
  // Opens `path` for reading and writing with records of `length` bytes,
  // creating it empty when missing. Failures throw FileError.
  RecordFile(std::string path, size_t length);
  // Opens only for reading; a missing file reads as empty and is not created.
  static RecordFile ReadOnly(std::string path, size_t length);
  RecordFile(RecordFile&& other) noexcept = default;
  RecordFile& operator=(RecordFile&&) = delete;
  RecordFile(const RecordFile&) = delete;

  // Whole records in the file (a trailing partial record does not count).
  int Count() const;
  // Record n (from 1); a record past the end reads as std::nullopt.
  std::optional<std::string> Read(int n) const;
  // Up to `count` records from record `first` on in one read, for scans of
  // the whole file; only whole records come back (fewer at the end).
  std::string ReadRun(int first, int count) const;
  // Writes record n (from 1) whole; n = Count() + 1 appends.
  void Write(int n, std::string_view record);
  void Sync();
  const std::string& Path() const { return path_; }
  size_t Length() const { return length_; }

 private:
  RecordFile(std::string path, size_t length, UniqueFd fd);
  std::string path_;
  size_t length_;
  UniqueFd fd_;
};

// Reads a whole file; a missing file reads as std::nullopt.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Replaces a file with `contents` through a temporary file in the same
// directory and a rename: readers see the old file or the new one, never a
// mix. Failures throw FileError and leave the old file as it was.
// A symbolic link is followed to the file it ends at (a link to nothing is
// an error), and that file is replaced; the link stays.
void ReplaceFile(const std::string& path, std::string_view contents);
// Writes `contents` as the whole of the file `path`, made with `mode`
// (before the umask) when missing and emptied when not, and waits until it
// is on the disk. A link is not followed. Readers may see the file half
// written: for a file that is read while it changes, use ReplaceFile.
void WriteWholeFile(const std::string& path, std::string_view contents, mode_t mode);
// Throws the FileError that would stop ReplaceFile(path) now for want of
// access: a file or its directory that cannot be written, a directory in its
// place, a link to nothing. A full disk shows only when writing.
void CheckReplaceable(const std::string& path);
// Appends one line to a text file (created when missing), in one write, and
// keeps room on the disk for the lines that follow (ReserveAppendSpace). A
// file this call made is removed again when the line cannot be written.
void AppendToFile(const std::string& path, std::string_view text);
// Keeps kAppendReserve bytes of disk beyond the end of an existing log file
// (the open `fd`, or `path` when it exists), so a line can still be appended
// once the disk is full.
inline constexpr off_t kAppendReserve = 8192;
void ReserveAppendSpace(int fd);
void ReserveAppendSpace(const std::string& path);

}  // namespace machine
