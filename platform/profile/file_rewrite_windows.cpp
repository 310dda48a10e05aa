// What a whole-file rewrite needs of Windows (see file_rewrite_system.h), keeping the
// same promises as on Linux with the system's own calls. Paths are UTF-8 in the program and UTF-16
// towards the system, so a folder named in any language works. The descriptors handed to a plan are
// C runtime descriptors over the file's handle, opened in binary mode.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/base/wide_text_windows.h"
#include "platform/profile/file_rewrite.h"
#include "platform/profile/file_rewrite_system.h"

namespace platform {
namespace {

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

// Another program that saves the same file (a second Vesmo closed at the same moment)
// holds it open for a moment: from opening it to putting its own new file in place. A
// replace or an open that meets it then fails although nothing refuses us, so those are
// tried again for a short while, as the system's own profile functions wait for each other.
// A real refusal is not waited for.
constexpr ULONGLONG kBusyWaitMs = 1000;

bool IsSharingError(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Whether the file at path is open in other hands now: opening it for ourselves alone is
// refused as a sharing violation. A file we may not read, or that nobody else holds, is
// not.
bool OpenElsewhere(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return IsSharingError(GetLastError());
}

// Tries a call on the file at path again while it fails only because another program holds
// the file for the moment, for at most kBusyWaitMs in all, with short pauses that grow:
// after a sharing or lock violation, or after a refused access (what a rename over a file
// open elsewhere gets) while the file is open elsewhere. A refused access while nobody else
// holds the file is tried once more at once (the other may have let go just then), and is
// a refusal when it comes again. The last error is the call's own when it gives up.
template <typename Call>
bool TryWhileBusy(const std::wstring& path, Call call) {
  const ULONGLONG start = GetTickCount64();
  DWORD pause_ms = 1;
  bool refused_before = false;
  for (;;) {
    if (call()) return true;
    const DWORD error = GetLastError();
    bool busy = IsSharingError(error);
    if (!busy && (error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                  error == ERROR_UNABLE_TO_MOVE_REPLACEMENT)) {
      busy = OpenElsewhere(path);
      if (!busy && !refused_before) {
        refused_before = true;
        continue;
      }
    }
    if (!busy || GetTickCount64() - start >= kBusyWaitMs) {
      SetLastError(error);
      return false;
    }
    Sleep(pause_ms);
    pause_ms = std::min<DWORD>(pause_ms * 2, 20);
  }
}

// Our own saves of one file take turns, in every program of the session: each holds a
// mutex named after the file's path from opening the file until its new content is in
// place, so that a second Vesmo saving the same file at the same moment reads what the
// first one wrote and does not meet it half-way. A turn not had within kBusyWaitMs (a
// save that hangs) is gone without; TryWhileBusy still copes then.
class SaveTurn {
 public:
  explicit SaveTurn(const std::wstring& path) {
    // The path as one file's name: one case, one kind of separator. FNV-1a of it names the
    // mutex (a mutex's name holds no backslash).
    std::wstring same = path;
    std::replace(same.begin(), same.end(), L'/', L'\\');
    CharLowerBuffW(same.data(), static_cast<DWORD>(same.size()));
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : same) {
      hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    }
    wchar_t name[64];
    swprintf(name, std::size(name), L"Local\\vesmo-save-%016llx",
             static_cast<unsigned long long>(hash));
    mutex_ = CreateMutexW(nullptr, FALSE, name);
    if (!mutex_) return;
    const DWORD waited = WaitForSingleObject(mutex_, static_cast<DWORD>(kBusyWaitMs));
    // Abandoned: a program died in its turn; the file is as a killed save leaves it.
    owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  SaveTurn(const SaveTurn&) = delete;
  SaveTurn& operator=(const SaveTurn&) = delete;
  ~SaveTurn() {
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_ = nullptr;
  bool owned_ = false;
};

class RuntimeDescriptor {
 public:
  explicit RuntimeDescriptor(int fd = -1) : fd_(fd) {}
  RuntimeDescriptor(const RuntimeDescriptor&) = delete;
  RuntimeDescriptor& operator=(const RuntimeDescriptor&) = delete;
  ~RuntimeDescriptor() { reset(); }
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

// A handle read and written at given offsets; the handle belongs to its holder.
class HandleFile : public rewrite::File {
 public:
  explicit HandleFile(HANDLE h) : h_(h) {}

  bool Size(std::uint64_t& size) override {
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(h_, &length)) return false;
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
  }

  std::int64_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) override {
    std::size_t got = 0;
    while (got < size) {
      OVERLAPPED at{};
      const std::uint64_t from = offset + got;
      at.Offset = static_cast<DWORD>(from);
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
      DWORD done = 0;
      if (!ReadFile(h_, buffer + got, static_cast<DWORD>(size - got), &done, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return -1;
      }
      if (done == 0) break;
      got += done;
    }
    return static_cast<std::int64_t>(got);
  }

  bool WriteAt(std::string_view data, std::uint64_t offset) override {
    while (!data.empty()) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), kMaxWrite));
      DWORD done = 0;
      if (!WriteFile(h_, data.data(), want, &done, &at) || done == 0) return false;
      data.remove_prefix(done);
      offset += done;
    }
    return true;
  }

  // A growing file has its room once its length is set.
  bool SetLength(std::uint64_t length) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return SetFileInformationByHandle(h_, FileEndOfFileInfo, &end, sizeof end) != FALSE;
  }

  bool Sync() override { return FlushFileBuffers(h_) != FALSE; }

 private:
  static constexpr std::size_t kMaxWrite = 64 * 1024;
  HANDLE h_;
};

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

// Puts the finished temporary in the target's place. An existing target is replaced so
// that it keeps its attributes and access rights; where that cannot be done (a file
// system without it), by a rename over it that reaches the disk before it returns.
// A target that another program holds for a moment is waited for (TryWhileBusy).
bool PutInPlace(const std::wstring& temporary, const std::wstring& target, bool exists) {
  return TryWhileBusy(target, [&] {
    DWORD replace_error = ERROR_SUCCESS;
    if (exists) {
      if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr)) {
        return true;
      }
      replace_error = GetLastError();
    }
    if (MoveFileExW(temporary.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    // The replace tells a file busy elsewhere as such; the rename only says "refused".
    if (IsSharingError(replace_error)) SetLastError(replace_error);
    return false;
  });
}

// A temporary beside the target, held open until it has taken the target's name or been
// removed, so that no one takes it for a dead writer's.
class HeldTemporary : public rewrite::Temporary {
 public:
  HeldTemporary(HANDLE h, std::wstring path, std::wstring target, bool target_exists)
      : handle_(h),
        file_(h),
        path_(std::move(path)),
        target_(std::move(target)),
        target_exists_(target_exists) {}

  rewrite::File& Content() override { return file_; }

  bool Replace() override {
    if (!PutInPlace(path_, target_, target_exists_)) {
      Discard();
      return false;
    }
    handle_.reset();
    return true;
  }

  void Discard() override {
    handle_.reset();
    DeleteFileW(path_.c_str());
  }

 private:
  Handle handle_;
  HandleFile file_;
  std::wstring path_;
  std::wstring target_;
  bool target_exists_;
};

// A fresh temporary beside the target, held open; nullptr when none can be made, and the
// last error then tells why.
std::unique_ptr<HeldTemporary> MakeHeldTemporary(const std::wstring& target, bool target_exists) {
  const std::wstring directory = DirectoryPart(target);
  const std::wstring name = NamePart(target);
  RemoveStaleTemporaries(directory, name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring temporary = directory + TemporaryPrefix(name) + UniqueSuffix();
    const HANDLE h = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                 kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      return std::make_unique<HeldTemporary>(h, std::move(temporary), target, target_exists);
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return nullptr;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return nullptr;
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

// The file at the path, opened once for reading and writing: that asks the file itself
// whether it may be written and whether it can be read (content we cannot read would be
// lost). It is held as a C runtime descriptor, which the plan reads through.
class WindowsTarget : public rewrite::Target {
 public:
  // False when the path cannot be rewritten.
  bool Open(const std::string& path) {
    const std::optional<std::wstring> named = SystemPath(path);
    if (!named || named->empty() || named->ends_with(L'\\') || named->ends_with(L'/')) {
      return false;
    }
    // Our turn first (the content read must be the last save's); another program's replace
    // may still hold the file for a moment (TryWhileBusy).
    turn_ = std::make_unique<SaveTurn>(*named);
    Handle opened;
    TryWhileBusy(*named, [&] {
      opened.reset(CreateFileW(named->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      return opened.valid();
    });
    if (!opened.valid()) {
      const bool missing = GetLastError() == ERROR_FILE_NOT_FOUND;
      target_ = *named;
      return missing;
    }
    if (!IsRegularFile(opened.get(), &old_file_)) return false;
    // Write-protected is a refusal, whoever asks: the system lets some users open such a
    // file for writing all the same, and a replace would get round the mark.
    if (old_file_.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return false;
    const std::optional<std::wstring> final_path = FinalPath(opened.get());
    if (!final_path) return false;
    target_ = *final_path;
    file_ = std::make_unique<RuntimeDescriptor>(opened.ToDescriptor(_O_RDWR));
    if (file_->get() < 0) return false;
    view_ = std::make_unique<HandleFile>(file_->handle());
    return true;
  }

  rewrite::File* Existing() override { return view_.get(); }
  int Descriptor() override { return file_ ? file_->get() : -1; }
  bool HasOtherLinks() override { return file_ && old_file_.nNumberOfLinks > 1; }

  std::unique_ptr<rewrite::Temporary> MakeTemporary(bool& refused) override {
    std::unique_ptr<HeldTemporary> temporary = MakeHeldTemporary(target_, file_ != nullptr);
    refused = !temporary && GetLastError() == ERROR_ACCESS_DENIED;
    return temporary;
  }

  // Files take the access rights of their folder, or keep their own: readers plays no
  // part here.
  bool SetPermissions() override { return true; }

  // A replace refuses a file that is still open.
  void CloseExisting() override {
    if (file_) file_->reset();
  }

 private:
  std::unique_ptr<SaveTurn> turn_;  // held until the rewrite is over
  std::wstring target_;
  std::unique_ptr<RuntimeDescriptor> file_;
  std::unique_ptr<HandleFile> view_;
  BY_HANDLE_FILE_INFORMATION old_file_{};
};

}  // namespace

namespace rewrite {

std::unique_ptr<Target> OpenTarget(const std::string& path, Readers /*readers*/) {
  auto target = std::make_unique<WindowsTarget>();
  if (!target->Open(path)) return nullptr;
  return target;
}

}  // namespace rewrite

int OpenRegularFileForReading(const std::string& path) {
  const std::optional<std::wstring> named = SystemPath(path);
  if (!named) return -1;
  // Another program's replace may hold the file for a moment (TryWhileBusy): a read then
  // must not take the settings for missing.
  Handle file;
  TryWhileBusy(*named, [&] {
    file.reset(CreateFileW(named->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
  });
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
