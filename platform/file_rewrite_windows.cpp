// Whole-file rewrites on Windows: the same promises as on Linux, kept with the system's
// own calls. Paths are UTF-8 in the program and UTF-16 towards the system, so a folder
// named in any language works. The descriptors handed to a plan are C runtime
// descriptors over the file's handle, opened in binary mode.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

#include "platform/file_rewrite.h"
#include "platform/file_rewrite_system.h"
#include "platform/wide_text_windows.h"

namespace platform {
namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A full path: a drive's ("C:\..."), or a share's ("\\server\share\..."). A path like
// "C:name" means the drive's working directory, and a device ("\\.\COM1") is no file.
bool IsFullPath(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && path[1] == ':' && separator(path[2])) {
    const char drive = path[0];
    return (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  }
  return path.size() >= 3 && separator(path[0]) && separator(path[1]) && path[2] != '.' &&
         !separator(path[2]);
}

std::optional<std::wstring> SystemPath(const std::string& path) {
  if (!IsFullPath(path) || path.find('\0') != std::string::npos) return std::nullopt;
  return WideFromUtf8(path);
}

std::wstring DirectoryPart(const std::wstring& path) {
  const auto cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

std::wstring NamePart(const std::wstring& path) {
  const auto cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }
  // Hands the handle over to a C runtime descriptor, which then owns it; -1 on failure
  // (the handle is closed then).
  int ToDescriptor(int flags) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h_), flags | _O_BINARY);
    if (fd < 0) reset();
    h_ = INVALID_HANDLE_VALUE;
    return fd;
  }

 private:
  HANDLE h_;
};

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  HANDLE handle() const { return reinterpret_cast<HANDLE>(_get_osfhandle(fd_)); }
  void reset() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A regular file on a disk; not a directory, pipe, console or other device.
bool IsRegularFile(HANDLE h, BY_HANDLE_FILE_INFORMATION* info = nullptr) {
  BY_HANDLE_FILE_INFORMATION local{};
  if (!info) info = &local;
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, info) &&
         !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteAllAt(HANDLE h, std::string_view data, std::uint64_t offset) {
  while (!data.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), kCopyChunk));
    DWORD done = 0;
    if (!WriteFile(h, data.data(), want, &done, &at) || done == 0) return false;
    data.remove_prefix(done);
    offset += done;
  }
  return true;
}

// Reads up to size bytes at offset; fewer only at the end of the file. -1 on an error.
long long ReadAt(HANDLE h, char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    OVERLAPPED at{};
    const std::uint64_t from = offset + got;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD done = 0;
    if (!ReadFile(h, buffer + got, static_cast<DWORD>(size - got), &done, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (done == 0) break;
    got += done;
  }
  return static_cast<long long>(got);
}

bool CopyRange(HANDLE in, std::uint64_t offset, std::uint64_t end, HANDLE out,
               std::uint64_t& out_offset) {
  static thread_local char buffer[kCopyChunk];
  while (offset < end) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, end - offset));
    const long long n = ReadAt(in, buffer, want, offset);
    if (n < 0) return false;
    if (n == 0) return end == Splice::kToEnd;  // the file was shorter than planned
    if (!WriteAllAt(out, std::string_view(buffer, static_cast<std::size_t>(n)), out_offset)) {
      return false;
    }
    offset += n;
    out_offset += n;
  }
  return true;
}

bool SetLength(HANDLE h, std::uint64_t length) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != FALSE;
}

// Our temporaries are named ".<name>.tmp-<process>-<random>". A writer keeps its
// temporary open from making it until it has taken the target's name or been removed;
// no one else may then open it without sharing. A temporary that can be opened without
// sharing is therefore one that a dead writer left behind, and it is removed as it closes.
std::wstring TemporaryPrefix(const std::wstring& name) { return L"." + name + L".tmp-"; }

void RemoveStaleTemporaries(const std::wstring& directory, const std::wstring& name) {
  const std::wstring prefix = TemporaryPrefix(name);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((directory + prefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    if (!std::wstring_view(found.cFileName).starts_with(prefix)) continue;
    const Handle stale(
        CreateFileW((directory + found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    (void)stale;  // removed as it closes, if it could be opened at all
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

std::wstring UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto mixed = static_cast<unsigned long long>(now) * 0x9E3779B97F4A7C15ull + ++counter;
  return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(mixed % 0xFFFFFFFFFFull);
}

// A fresh temporary beside the target, held open. Invalid when none can be made;
// the last error then tells why.
void MakeTemporary(const std::wstring& target, Handle& out, std::wstring& temporary) {
  const std::wstring directory = DirectoryPart(target);
  const std::wstring name = NamePart(target);
  RemoveStaleTemporaries(directory, name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = directory + TemporaryPrefix(name) + UniqueSuffix();
    out.reset(CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll,
                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (out.valid() || GetLastError() != ERROR_FILE_EXISTS) return;
  }
  SetLastError(ERROR_FILE_EXISTS);
}

// Puts the finished temporary in the target's place. An existing target is replaced so
// that it keeps its attributes and access rights; where that cannot be done (a file
// system without it), by a rename over it that reaches the disk before it returns.
bool PutInPlace(const std::wstring& temporary, const std::wstring& target, bool exists) {
  if (exists && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return true;
  }
  return MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// The new content in a fresh temporary (on the disk before it takes the name). in is the
// old file, or invalid when there is none; it is closed before the replace, which a file
// still open would refuse.
bool ReplaceThroughTemporary(Descriptor& in, const Splice& splice, const std::wstring& target,
                             Handle& out, const std::wstring& temporary) {
  const bool exists = in.get() >= 0;
  bool ok = true;
  std::uint64_t written = 0;
  if (exists) ok = CopyRange(in.handle(), 0, splice.begin, out.get(), written);
  ok = ok && WriteAllAt(out.get(), splice.text, written);
  written += splice.text.size();
  if (ok && exists && splice.end != Splice::kToEnd) {
    ok = CopyRange(in.handle(), splice.end, Splice::kToEnd, out.get(), written);
  }
  ok = ok && FlushFileBuffers(out.get());
  in.reset();
  // Held open through the replace, so that no one takes it for a dead writer's.
  if (!ok || !PutInPlace(temporary, target, exists)) {
    out.reset();
    DeleteFileW(temporary.c_str());
    return false;
  }
  out.reset();
  return true;
}

// Rewrites the file through its own handle, as on Linux (see file_rewrite_linux.cpp for
// what that gives up and why it is still the better choice where it is used).
bool RewriteInPlace(HANDLE h, const Splice& splice) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(h, &length)) return false;
  const auto size = static_cast<std::uint64_t>(length.QuadPart);
  const std::uint64_t end = splice.end == Splice::kToEnd ? size : std::min(splice.end, size);
  if (splice.begin > end) return false;
  const std::uint64_t tail = size - end;
  const std::uint64_t new_end = splice.begin + splice.text.size();
  // A growing file gets its length first, so that a full disk says so before any byte
  // has moved.
  if (new_end > end && !SetLength(h, new_end + tail)) return false;
  static thread_local char buffer[kCopyChunk];
  for (std::uint64_t moved = 0; moved < tail && new_end != end;) {
    const std::uint64_t n = std::min<std::uint64_t>(kCopyChunk, tail - moved);
    const std::uint64_t from = new_end > end ? size - moved - n : end + moved;
    if (ReadAt(h, buffer, n, from) != static_cast<long long>(n)) return false;
    if (!WriteAllAt(h, std::string_view(buffer, n), from - end + new_end)) return false;
    moved += n;
  }
  return WriteAllAt(h, splice.text, splice.begin) && SetLength(h, new_end + tail) &&
         FlushFileBuffers(h);
}

// The path the file is known by at its end, links followed: the temporary must go beside
// the real file, or the replace would put a plain file in place of the link.
std::optional<std::wstring> FinalPath(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
}

}  // namespace

bool RewriteFileUnguarded(const std::string& path,
                          const std::function<std::optional<Splice>(int fd)>& plan) {
  const std::optional<std::wstring> named = SystemPath(path);
  if (!named || named->empty() || named->ends_with(L'\\') || named->ends_with(L'/')) {
    return false;
  }
  // Opened once, for reading and writing: that asks the file itself whether it may be
  // written and whether it can be read (content we cannot read would be lost).
  Handle opened(CreateFileW(named->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION old_file{};
  std::wstring target = *named;
  if (opened.valid()) {
    if (!IsRegularFile(opened.get(), &old_file)) return false;
    // Write-protected is a refusal, whoever asks: the system lets some users open such a
    // file for writing all the same, and a replace would get round the mark.
    if (old_file.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return false;
    const std::optional<std::wstring> final_path = FinalPath(opened.get());
    if (!final_path) return false;
    target = *final_path;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  const bool exists = opened.valid();
  Descriptor file(exists ? opened.ToDescriptor(_O_RDWR) : -1);
  if (exists && file.get() < 0) return false;

  const std::optional<Splice> splice = plan(file.get());
  if (!splice) return false;

  Handle temporary_handle;
  std::wstring temporary;
  if (!exists || old_file.nNumberOfLinks == 1) {
    MakeTemporary(target, temporary_handle, temporary);
  }
  if (temporary_handle.valid()) {
    return ReplaceThroughTemporary(file, *splice, target, temporary_handle, temporary);
  }
  // Only where the folder refuses us a new file: a full disk is no reason to give up the
  // atomic replacement, and the save fails instead.
  const bool refused = GetLastError() == ERROR_ACCESS_DENIED;
  return exists && (old_file.nNumberOfLinks > 1 || refused) &&
         RewriteInPlace(file.handle(), *splice);
}

int OpenRegularFileForReading(const std::string& path) {
  const std::optional<std::wstring> named = SystemPath(path);
  if (!named) return -1;
  Handle file(CreateFileW(named->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid() || !IsRegularFile(file.get())) return -1;
  return file.ToDescriptor(_O_RDONLY);
}

bool RegularFileExists(const std::string& path) {
  const std::optional<std::wstring> named = SystemPath(path);
  if (!named) return false;
  // No access asked for: only whether the name leads to a regular file.
  const Handle file(CreateFileW(named->c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() && IsRegularFile(file.get());
}

}  // namespace platform
