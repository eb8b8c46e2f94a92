// The Windows host: the system's paths are real here. Strings stay Windows-1252 bytes
// everywhere else and become UTF-16 only in this file, so that any name the system can
// spell opens. Every file is opened with all three share modes and held only for one
// operation, so that a reader never blocks a writer's rename for longer than a moment.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <aclapi.h>
// The Env's own DeleteFile, not the Win32 macro.
#undef DeleteFile

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cctype>
#include <chrono>
#include <iostream>  // the standard streams exist before this file's initializers run
#include <mutex>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/console_streams_windows.h"
#include "platform/error.h"
#include "platform/file_numbers.h"
#include "platform/host_env.h"
#include "platform/lock_wait.h"
#include "platform/stop_request.h"
#include "platform/path_mapping.h"
#include "platform/process_start.h"
#include "platform/text.h"

namespace vek {
namespace {

constexpr UINT kCodePage = 1252;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = ::MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

// The Windows-1252 spelling of `wide`; `exact` (when given) says whether every
// character has one.
std::string Narrow(const std::wstring& wide, bool* exact = nullptr) {
  if (exact != nullptr) *exact = true;
  if (wide.empty()) return std::string();
  BOOL defaulted = FALSE;
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                           nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, &text[0], length, nullptr,
                        &defaulted);
  if (exact != nullptr) *exact = !defaulted;
  return text;
}

std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message = length > 0 ? Narrow(std::wstring(buffer, length)) : "";
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return "error " + std::to_string(code) + (message.empty() ? "" : ", " + message);
}

bool IsAbsence(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
         code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME || code == ERROR_DIRECTORY;
}

// The error that matches a failed call's GetLastError code.
VekError Win32Error(DWORD code, const std::string& path, const std::string& host, const std::string& action) {
  ErrorKind kind = ErrorKind::kIoError;
  switch (code) {
    case ERROR_FILE_NOT_FOUND: kind = ErrorKind::kFileNotFound; break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY: kind = ErrorKind::kPathNotFound; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED: kind = ErrorKind::kPermissionDenied; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: kind = ErrorKind::kFileInUse; break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER: kind = ErrorKind::kInvalidArgument; break;
    default: break;
  }
  // Windows refuses to open a folder as a file with "access denied"; it is the same
  // mistake as naming a folder where a file belongs on any host.
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(Wide(host).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return VekError(ErrorKind::kInvalidArgument, path, action + ": is a folder", host);
    }
  }
  return VekError(kind, path, action + ": " + SystemMessage(code), host);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string BaseName(const std::string& host_path) {
  const size_t separator = host_path.find_last_of("\\/");
  if (separator != std::string::npos) return host_path.substr(separator + 1);
  if (host_path.size() >= 2 && host_path[1] == ':') return host_path.substr(2);
  return host_path;
}

std::string FolderOf(const std::string& host_path) {
  const size_t separator = host_path.find_last_of("\\/");
  if (separator == std::string::npos) {
    if (host_path.size() >= 2 && host_path[1] == ':') return host_path.substr(0, 2) + "\\";
    return ".";
  }
  // The root of a drive keeps its separator: "C:\" is a folder, "C:" is not.
  if (separator == 2 && host_path[1] == ':') return host_path.substr(0, 3);
  if (separator == 0) return host_path.substr(0, 1);
  return host_path.substr(0, separator);
}

// 100 ns intervals between 1601-01-01 (Windows file times) and 1970-01-01.
constexpr int64_t kEpochDifference = 116444736000000000LL;

int64_t EpochNanoseconds(const FILETIME& time) {
  const int64_t ticks = (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - kEpochDifference) * 100;
}

FileStatus StatusOf(const BY_HANDLE_FILE_INFORMATION& info, bool hidden) {
  FileStatus status;
  status.exists = true;
  status.regular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  status.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.hidden = hidden;
  status.size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.modified_ns = EpochNanoseconds(info.ftLastWriteTime);
  status.device = info.dwVolumeSerialNumber;
  status.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return status;
}

// An open handle, closed on destruction.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

Handle OpenHost(const std::string& host, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return Handle(::CreateFileW(Wide(host).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr));
}

// The status of the file or folder an open handle names.
bool StatusOfHandle(const Handle& handle, bool hidden, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle.get(), &info)) return false;
  status = StatusOf(info, hidden);
  return true;
}

// Is the file that `held` describes still the one at `host`? No when anything fails,
// a file on its way out included.
bool SameFileAt(const std::string& host, const FileStatus& held) {
  Handle handle = OpenHost(host, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  FileStatus live;
  return handle.valid() && StatusOfHandle(handle, false, live) && live.IsSameFile(held);
}

// The refusal of a link (a reparse point) at the last component: a link planted in a
// shared folder must neither redirect a write nor publish the file it points at.
VekError LinkRefused(const std::string& path, const std::string& action, const std::string& host) {
  return VekError(ErrorKind::kPermissionDenied, path, action + ": it is a link, which is not followed", host);
}

// The status of whatever is at `host`: absent for "does not exist", an error otherwise.
FileStatus StatusAt(const std::string& host, const std::string& path) {
  // No access rights asked: the attributes, size, times and identity come with any handle,
  // and folders open with backup semantics. The path itself first: a link there is
  // marked, then followed.
  const bool hidden = IsHiddenName(BaseName(host));
  FileStatus status;
  for (const DWORD flags : {DWORD{FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT},
                            DWORD{FILE_FLAG_BACKUP_SEMANTICS}}) {
    Handle handle = OpenHost(host, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
    if (!handle.valid()) {
      const DWORD code = ::GetLastError();
      // Nothing there; or, after a link, nothing behind it: the link exists, not regular.
      if (IsAbsence(code)) return status;
      throw Win32Error(code, path, host, "status");
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle.get(), &info)) throw Win32Error(::GetLastError(), path, host, "status");
    const bool link = status.link || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    status = StatusOf(info, hidden);
    status.link = link;
    if (!link || (flags & FILE_FLAG_OPEN_REPARSE_POINT) == 0) return status;
    status.regular = false;
  }
  return status;
}

void ReadExactlyAt(HANDLE handle, int64_t offset, char* data, size_t length, size_t& done, const std::string& path,
                   const std::string& host) {
  done = 0;
  while (done < length) {
    OVERLAPPED position{};
    const int64_t at = offset + static_cast<int64_t>(done);
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(length - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(handle, data + done, ask, &got, &position)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      throw Win32Error(code, path, host, "read");
    }
    if (got == 0) break;
    done += got;
  }
}

void WriteExactlyAt(HANDLE handle, int64_t offset, const char* data, size_t length, const std::string& path,
                    const std::string& host) {
  size_t done = 0;
  while (done < length) {
    OVERLAPPED position{};
    const int64_t at = offset + static_cast<int64_t>(done);
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(length - done, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(handle, data + done, ask, &put, &position)) throw Win32Error(::GetLastError(), path, host, "write");
    if (put == 0) throw Win32Error(ERROR_WRITE_FAULT, path, host, "write");
    done += put;
  }
}

class WindowsOpenFile {
 public:
  WindowsOpenFile(Handle handle, std::string path, std::string host)
      : handle_(std::move(handle)), path_(std::move(path)), host_(std::move(host)), number_(AcquireFileNumber()) {}
  ~WindowsOpenFile() {
    handle_.Close();
    ReleaseFileNumber(number_);
  }
  WindowsOpenFile(const WindowsOpenFile&) = delete;
  WindowsOpenFile& operator=(const WindowsOpenFile&) = delete;

  Handle handle_;
  std::string path_;
  std::string host_;
  int number_;
};

class WindowsReadableFile : public ReadableFile {
 public:
  WindowsReadableFile(Handle handle, std::string path, std::string host)
      : file_(std::move(handle), std::move(path), std::move(host)) {}
  int number() const override { return file_.number_; }
  std::string ReadAll() override {
    LARGE_INTEGER size{};
    int64_t expected = 0;
    if (::GetFileSizeEx(file_.handle_.get(), &size) && size.QuadPart > position_) {
      expected = size.QuadPart - position_;
    }
    std::string content(static_cast<size_t>(expected), '\0');
    size_t done = 0;
    ReadExactlyAt(file_.handle_.get(), position_, &content[0], content.size(), done, file_.path_, file_.host_);
    content.resize(done);
    position_ += static_cast<int64_t>(done);
    return content;
  }
  size_t ReadSome(char* buffer, size_t size) override {
    size_t done = 0;
    ReadExactlyAt(file_.handle_.get(), position_, buffer, size, done, file_.path_, file_.host_);
    position_ += static_cast<int64_t>(done);
    return done;
  }

 private:
  WindowsOpenFile file_;
  int64_t position_ = 0;
};

// Every write asks for the end of the file (the offset Windows reserves for it), so that
// it lands there whole even when other processes append at the same time. The handle
// also has write access, so that a write cut short can be taken back.
class WindowsAppendableFile : public AppendableFile {
 public:
  WindowsAppendableFile(Handle handle, std::string path, std::string host)
      : file_(std::move(handle), std::move(path), std::move(host)) {}
  int number() const override { return file_.number_; }
  Written WriteSome(const char* data, size_t size) override {
    OVERLAPPED at_end{};
    at_end.Offset = 0xFFFFFFFF;
    at_end.OffsetHigh = 0xFFFFFFFF;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(file_.handle_.get(), data, ask, &put, &at_end)) {
      throw Win32Error(::GetLastError(), file_.path_, file_.host_, "write");
    }
    if (put == 0) throw Win32Error(ERROR_WRITE_FAULT, file_.path_, file_.host_, "write");
    // A handle without overlapped I/O moves its position to just past the bytes written.
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(file_.handle_.get(), LARGE_INTEGER{}, &end, FILE_CURRENT)) {
      throw Win32Error(::GetLastError(), file_.path_, file_.host_, "write");
    }
    return Written{put, end.QuadPart};
  }
  void CutBack(int64_t length, int64_t expected_length) override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.handle_.get(), &size)) {
      throw Win32Error(::GetLastError(), file_.path_, file_.host_, "status");
    }
    if (size.QuadPart != expected_length) return;  // another writer appended after us
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!::SetFileInformationByHandle(file_.handle_.get(), FileEndOfFileInfo, &end, sizeof end)) {
      throw Win32Error(::GetLastError(), file_.path_, file_.host_, "truncate");
    }
  }
  void Sync() override {
    if (!::FlushFileBuffers(file_.handle_.get())) throw Win32Error(::GetLastError(), file_.path_, file_.host_, "sync");
  }

 private:
  WindowsOpenFile file_;
};

class WindowsUpdatableFile : public UpdatableFile {
 public:
  WindowsUpdatableFile(Handle handle, std::string path, std::string host)
      : file_(std::move(handle), std::move(path), std::move(host)) {}
  int number() const override { return file_.number_; }
  std::string ReadAt(int64_t offset, size_t length) override {
    std::string data(length, '\0');
    size_t done = 0;
    ReadExactlyAt(file_.handle_.get(), offset, &data[0], length, done, file_.path_, file_.host_);
    data.resize(done);
    return data;
  }
  void WriteAt(int64_t offset, const std::string& data) override {
    WriteExactlyAt(file_.handle_.get(), offset, data.data(), data.size(), file_.path_, file_.host_);
  }

 private:
  WindowsOpenFile file_;
};

// The lock that stands for a file lives on a hidden file beside it (".name.lock"), not
// on the file itself: Windows cannot replace a file that any handle holds open, and the
// holder of a lock replaces the file it locked. The lock is a byte range far beyond any
// content, so it never blocks a read or write. The POSIX host takes the same byte of the
// same file, so programs of both hosts that share a folder exclude each other. The lock
// file stays from one lock to the next, so that a lock creates and removes nothing. Only
// a lock taken on the lock file at the name counts: a waiter that gets the lock on one
// that was moved away or removed meanwhile starts again with the one at the name. A lock
// file goes with its file: the holder of a lock whose file is gone moves the lock file
// away from its name and removes it before it lets go, and so does a removal of the file
// when no process holds the lock, so that files made and removed under fresh names (swap
// copies) leave no lock files behind. (Only moving it away frees the name at once: a
// removal takes effect when the last handle closes, which, on some systems and file
// servers, comes after the lock is released.)
std::string LockFileBeside(const std::string& host) {
  const std::string folder_part = host.substr(0, host.size() - BaseName(host).size());
  return folder_part + "." + BaseName(host) + ".lock";
}

constexpr DWORD kLockOffsetHigh = 0x40000000;  // byte 2^62

// FILE_DISPOSITION_INFO, whose one field the headers name like the DeleteFile macro.
struct FileDisposition {
  BOOLEAN delete_file;
};

// A name of its own beside `lock_path` for a lock file on its way out.
std::string PartingName(const std::string& lock_path) {
  static std::atomic<unsigned> counter{0};
  return lock_path + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

// Moves the file open at `handle` to `to` (in the same folder).
bool RenameHandle(HANDLE handle, const std::string& to) {
  const std::wstring name = Wide(to);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  return ::SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

class HeldLock {
 public:
  // Waits, within the process's bound, for the lock of the file at `host`, or with
  // `wait` false only tries it: held() then tells whether it was had.
  HeldLock(const std::string& path, const std::string& host, bool wait = true)
      : host_(host), lock_path_(LockFileBeside(host)) {
    if (!wait) {
      TryOnce(path);
      return;
    }
    WaitForLock([&] { return TryOnce(path); }, path, host);
  }
  ~HeldLock() {
    if (!held()) return;
    // The lock file of a file that is gone goes too: away from its name and removed while
    // still locked, so that nobody takes the lock on a file on its way out.
    if (GoneFromItsName()) {
      RenameHandle(handle_.get(), PartingName(lock_path_));
      FileDisposition disposition{TRUE};
      ::SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &disposition, sizeof disposition);
    }
    OVERLAPPED range{};
    range.OffsetHigh = kLockOffsetHigh;
    ::UnlockFileEx(handle_.get(), 0, 1, 0, &range);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool held() const { return handle_.valid(); }

 private:
  bool GoneFromItsName() const {
    return ::GetFileAttributesW(Wide(host_).c_str()) == INVALID_FILE_ATTRIBUTES && IsAbsence(::GetLastError());
  }

  // One try: true with the lock held, false when another holds it.
  bool TryOnce(const std::string& path) {
    for (int attempt = 0;; ++attempt) {
      // A link planted at the lock file's name is opened as itself, never followed to
      // create or hold a file elsewhere, and then refused.
      handle_ = OpenHost(lock_path_, GENERIC_READ | GENERIC_WRITE | DELETE, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT);
      BY_HANDLE_FILE_INFORMATION info;
      if (handle_.valid() && ::GetFileInformationByHandle(handle_.get(), &info) &&
          (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        handle_.Close();
        throw VekError(ErrorKind::kPermissionDenied, path, "a link is at its lock file " + lock_path_);
      }
      if (!handle_.valid()) {
        const DWORD code = ::GetLastError();
        // A lock file removed (its file gone) while another waiter still holds it stays
        // "delete pending" until that waiter lets go of it, a moment later.
        if (code == ERROR_ACCESS_DENIED && attempt < 2000) {
          ::Sleep(1);
          continue;
        }
        if (code == ERROR_PATH_NOT_FOUND) throw VekError(ErrorKind::kPathNotFound, path, "its folder is missing");
        throw Win32Error(code, path, lock_path_, "open for locking");
      }
      OVERLAPPED range{};
      range.OffsetHigh = kLockOffsetHigh;
      if (!::LockFileEx(handle_.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const DWORD code = ::GetLastError();
        handle_.Close();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return false;
        throw Win32Error(code, path, lock_path_, "lock");
      }
      // The lock file may have been moved away meanwhile (its file gone): only a lock
      // on the live one counts.
      FileStatus held;
      if (StatusOfHandle(handle_, true, held) && SameFileAt(lock_path_, held)) return true;
      handle_.Close();
      if (attempt >= 100) return false;
    }
  }

  std::string host_;
  std::string lock_path_;
  Handle handle_;
};

class WindowsFileLock : public FileLock {
 public:
  WindowsFileLock(const std::string& path, const std::string& host, bool wait = true) : lock_(path, host, wait) {}
  bool held() const { return lock_.held(); }

 private:
  HeldLock lock_;
};

// The locked file is opened afresh for each access and closed after it, so that the
// holder can replace it by a rename while it holds the lock.
class WindowsLockedFile : public LockedFile {
 public:
  // With `wait` false the lock is only tried: held() tells whether it was had.
  WindowsLockedFile(std::string path, std::string host, FileStatus identity, bool wait = true)
      : path_(std::move(path)), host_(std::move(host)), identity_(identity), lock_(path_, host_, wait) {}
  bool held() const { return lock_.held(); }
  int number() const override { return 0; }
  std::string ReadAt(int64_t offset, size_t length) override {
    Handle handle = OpenLocked(GENERIC_READ, "open for reading");
    std::string data(length, '\0');
    size_t done = 0;
    ReadExactlyAt(handle.get(), offset, &data[0], length, done, path_, host_);
    data.resize(done);
    return data;
  }
  void WriteAt(int64_t offset, const std::string& data) override {
    Handle handle = OpenLocked(GENERIC_WRITE, "open for writing");
    WriteExactlyAt(handle.get(), offset, data.data(), data.size(), path_, host_);
  }
  FileStatus Status() override {
    Handle handle = OpenLocked(FILE_READ_ATTRIBUTES, "status");
    FileStatus status;
    if (!StatusOfHandle(handle, IsHiddenName(BaseName(host_)), status)) {
      throw Win32Error(::GetLastError(), path_, host_, "status");
    }
    return status;
  }

  const FileStatus& identity() const { return identity_; }

 private:
  // The file that was locked, still under its name.
  Handle OpenLocked(DWORD access, const char* action) {
    // A link put in its place is a file of its own, which the identity check refuses.
    Handle handle = OpenHost(host_, access, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!handle.valid()) throw Win32Error(::GetLastError(), path_, host_, action);
    FileStatus now;
    if (!StatusOfHandle(handle, false, now) || !now.IsSameFile(identity_)) {
      throw VekError(ErrorKind::kFileInUse, path_, "replaced by a program that did not hold its lock");
    }
    return handle;
  }

  std::string path_;
  std::string host_;
  FileStatus identity_;
  HeldLock lock_;
};

// Tells of changes to one file through ReadDirectoryChangesW on its folder (which file
// servers honour for their shares too): the notices that name it, and an overflow of
// the notice buffer, which may have lost one. Without a name, every notice tells. The
// wait is cut into slices so that a stop request (set by the console handler's thread)
// ends it soon.
class DirectoryChangesWatch : public FileWatch {
 public:
  DirectoryChangesWatch(Handle folder, std::wstring name)
      : folder_(std::move(folder)), name_(std::move(name)), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    Arm();
  }
  ~DirectoryChangesWatch() override {
    if (pending_) {
      DWORD bytes = 0;
      ::CancelIoEx(folder_.get(), &overlapped_);
      ::GetOverlappedResult(folder_.get(), &overlapped_, &bytes, TRUE);
    }
    if (event_ != nullptr) ::CloseHandle(event_);
  }
  DirectoryChangesWatch(const DirectoryChangesWatch&) = delete;
  DirectoryChangesWatch& operator=(const DirectoryChangesWatch&) = delete;

  bool Wait(int milliseconds) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (bool first = true;; first = false) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      // A notice already there is taken even by a wait of no time.
      if (!first && (left <= 0 || StopRequested())) return false;
      const DWORD slice = static_cast<DWORD>(std::clamp<int64_t>(left, 0, kSliceMilliseconds));
      if (!pending_ && !Arm()) {
        // The folder can no longer be watched (removed, or the share went away): pace.
        ::Sleep(slice);
        continue;
      }
      if (::WaitForSingleObject(event_, slice) != WAIT_OBJECT_0) continue;
      DWORD bytes = 0;
      const bool read = ::GetOverlappedResult(folder_.get(), &overlapped_, &bytes, FALSE) != 0;
      pending_ = false;
      const bool concerned = !read || bytes == 0 || Concerns(bytes);
      Arm();
      if (concerned) return true;
    }
  }
  bool notifies() const override { return true; }
  intptr_t EventHandle() const override { return reinterpret_cast<intptr_t>(event_); }

 private:
  static constexpr int64_t kSliceMilliseconds = 500;

  bool Arm() {
    if (event_ == nullptr) return false;
    ::ResetEvent(event_);
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_;
    constexpr DWORD kNotices = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
    pending_ = ::ReadDirectoryChangesW(folder_.get(), buffer_, sizeof buffer_, FALSE, kNotices, nullptr, &overlapped_,
                                       nullptr) != 0;
    return pending_;
  }

  // Whether a notice in the first `bytes` of the buffer names the file (any notice, for
  // a watch on the whole folder).
  bool Concerns(DWORD bytes) const {
    if (name_.empty()) return true;
    const char* at = reinterpret_cast<const char*>(buffer_);
    const char* const end = at + bytes;
    while (at < end) {
      const auto* notice = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
      const int length = static_cast<int>(notice->FileNameLength / sizeof(WCHAR));
      if (::CompareStringOrdinal(notice->FileName, length, name_.c_str(), static_cast<int>(name_.size()), TRUE) ==
          CSTR_EQUAL) {
        return true;
      }
      if (notice->NextEntryOffset == 0) break;
      at += notice->NextEntryOffset;
    }
    return false;
  }

  Handle folder_;
  std::wstring name_;
  HANDLE event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  DWORD buffer_[4096];  // notices are DWORD-aligned
};

// A rename that replaces its target fails while any handle holds the target open (even
// one that allows deletion); readers hold files only for one operation, so the rename
// is retried for a bounded while.
constexpr int kReplaceAttempts = 400;

bool IsBusy(DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION; }

// Windows 10 1607 and later replace an open target at once with POSIX semantics. The
// structure is FILE_RENAME_INFO with its flags field, which older headers lack.
struct RenameInformationEx {
  DWORD flags;
  HANDLE root_directory;
  DWORD file_name_length;
  WCHAR file_name[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

std::atomic<bool> posix_rename_unsupported{false};

bool RenameWithPosixSemantics(const std::wstring& from, const std::wstring& to) {
  if (posix_rename_unsupported) return false;
  Handle source(::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!source.valid()) return false;
  const size_t name_bytes = to.size() * sizeof(WCHAR);
  std::vector<char> buffer(sizeof(RenameInformationEx) + name_bytes, 0);
  auto* info = reinterpret_cast<RenameInformationEx*>(buffer.data());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->file_name_length = static_cast<DWORD>(name_bytes);
  std::copy(to.begin(), to.end(), info->file_name);
  if (::SetFileInformationByHandle(source.get(), kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()))) {
    return true;
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_INVALID_PARAMETER || code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED) {
    posix_rename_unsupported = true;
  }
  return false;
}

class WindowsDesktop : public DesktopHooks {
 public:
  void ShowWarning(const std::string& title, const std::string& text) override {
    ::MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
  }
  void Beep() override { ::MessageBeep(MB_OK); }
};

class WindowsEnv : public Env {
 public:
  WindowsEnv() {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    counts_per_second_ = static_cast<double>(frequency.QuadPart);
  }

  // Each existing component as its folder spells it, as the POSIX host gives it; the
  // rest as given from the first component that is missing.
  std::string HostPath(const std::string& path) override {
    const std::string host = Mapped(path);
    size_t position = RootLength(host);
    std::string resolved = host.substr(0, position);
    while (position < host.size()) {
      size_t next = host.find('\\', position);
      if (next == std::string::npos) next = host.size();
      const std::string component = host.substr(position, next - position);
      const std::string listed = component.find_first_of("*?") == std::string::npos && component != "." &&
                                         component != ".."
                                     ? ListedSpelling(resolved + component, component)
                                     : "";
      if (listed.empty()) return resolved + host.substr(position);
      resolved += listed;
      if (next < host.size()) resolved += '\\';
      position = next + 1;
    }
    return resolved;
  }

  FileStatus Stat(const std::string& path) override { return StatusAt(Mapped(path), path); }

  int64_t FileLength(const std::string& path) override {
    const FileStatus status = Stat(path);
    if (!status.exists) throw VekError(ErrorKind::kFileNotFound, path);
    return status.size;
  }

  void RenameFile(const std::string& from, const std::string& to) override {
    const std::string host_from = Mapped(from);
    const std::string host_to = Mapped(to);
    const std::wstring wide_from = Wide(host_from);
    const std::wstring wide_to = Wide(host_to);
    if (RenameWithPosixSemantics(wide_from, wide_to)) return;
    for (int attempt = 1;; ++attempt) {
      if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return;
      }
      const DWORD code = ::GetLastError();
      if (!IsBusy(code) || attempt == kReplaceAttempts) {
        throw Win32Error(code, to, host_to, "rename from " + from);
      }
      ::Sleep(attempt < 20 ? 1 : 5);
    }
  }

  void DeleteFile(const std::string& path) override {
    const std::string host = Mapped(path);
    if (!::DeleteFileW(Wide(host).c_str())) throw Win32Error(::GetLastError(), path, host, "delete");
    RemoveLockFileOfGone(path, host);
  }

  // Removes the lock file of the file that was at `host` unless a process holds its lock,
  // so that a lock file lives no longer than its file; a held one is left to its holder,
  // which removes it when it lets go. The file is gone whatever happens here.
  static void RemoveLockFileOfGone(const std::string& path, const std::string& host) {
    if (::GetFileAttributesW(Wide(LockFileBeside(host)).c_str()) == INVALID_FILE_ATTRIBUTES) return;
    try {
      HeldLock tidy(path, host, false);
    } catch (const VekError&) {
      // Left for a later lock of the file.
    }
  }

  std::vector<std::string> ListFiles(const std::string& pattern) override {
    const std::string host_pattern = Mapped(pattern);
    const std::string folder = FolderOf(host_pattern);
    const std::string name_pattern = BaseName(host_pattern);
    std::vector<std::string> names;
    const std::string all = folder + (IsSeparator(folder.back()) ? "*" : "\\*");
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(Wide(all).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if (IsAbsence(code) || code == ERROR_NO_MORE_FILES) return names;
      throw Win32Error(code, pattern, folder, "list folder");
    }
    do {
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
      bool exact = false;
      const std::string name = Narrow(found.cFileName, &exact);
      // A name without a Windows-1252 spelling cannot be opened by the system.
      if (!exact || IsHiddenName(name) || !MatchesWildcard(name, name_pattern)) continue;
      names.push_back(name);
    } while (::FindNextFileW(search, &found));
    const DWORD code = ::GetLastError();
    ::FindClose(search);
    if (code != ERROR_NO_MORE_FILES) throw Win32Error(code, pattern, folder, "list folder");
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string ListedName(const std::string& path) override {
    const std::string host = HostPath(path);
    const FileStatus status = StatusAt(host, path);
    if (!status.exists || !status.regular) return "";
    const std::string name = BaseName(host);
    return IsHiddenName(name) ? "" : name;
  }

  void CreateFolders(const std::string& path) override {
    const std::string host = Mapped(path);
    // Skip the root: a drive ("C:\") or a share ("\\server\share\").
    size_t position = 0;
    if (host.size() >= 2 && host[1] == ':') {
      position = 2;
    } else if (host.size() >= 2 && IsSeparator(host[0]) && IsSeparator(host[1])) {
      position = host.find_first_of("\\/", 2);
      if (position != std::string::npos) position = host.find_first_of("\\/", position + 1);
      if (position == std::string::npos) return;
    }
    while (position != std::string::npos && position < host.size()) {
      const size_t next = host.find_first_of("\\/", position + 1);
      const std::string partial = host.substr(0, next);
      if (!partial.empty() && !IsSeparator(partial.back()) && partial.back() != ':' &&
          !::CreateDirectoryW(Wide(partial).c_str(), nullptr)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) {
          throw Win32Error(code, path, partial, "create folder");
        }
        // A folder that is there may refuse creation with "access denied" (a drive root,
        // a share); anything else there is an error.
        const FileStatus there = StatusAt(partial, path);
        if (!there.exists || there.regular) throw Win32Error(code, path, partial, "create folder");
      }
      position = next;
    }
  }

  void SyncFile(const std::string& path) override {
    const std::string host = Mapped(path);
    const Handle file = OpenHost(host, GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file.valid()) throw Win32Error(::GetLastError(), path, host, "open for sync");
    if (!::FlushFileBuffers(file.get())) throw Win32Error(::GetLastError(), path, host, "sync");
  }

  void SyncFolderOf(const std::string& path) override {
    // NTFS keeps a rename or a creation in its journal; flushing a handle on the folder
    // commits the journal. A file system or emulator that cannot flush a folder keeps no
    // such record to commit, and the fallback rename already asked for write-through, so
    // its refusal is not a failure of the write.
    const std::string folder = FolderOf(Mapped(path));
    const Handle handle = OpenHost(folder, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!handle.valid() || ::FlushFileBuffers(handle.get())) return;
    const DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_FUNCTION || code == ERROR_INVALID_PARAMETER ||
        code == ERROR_NOT_SUPPORTED) {
      return;
    }
    throw Win32Error(code, path, folder, "sync its folder");
  }

  void SyncEverything() override {
    // Flushing a whole volume needs an administrator; without one, nothing wider than a
    // file can be flushed, and what stays in the cache is written within seconds.
    const Handle volume = OpenHost("\\\\.\\" + Mapped("C:\\").substr(0, 2), GENERIC_WRITE, OPEN_EXISTING, 0);
    if (volume.valid()) ::FlushFileBuffers(volume.get());
  }

  std::string BootIdentity() override {
    // The moment of the boot, as the clock now and the time since the boot give it, to
    // about a minute: a reading that crosses a boundary only counts as a restart.
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const uint64_t now_100ns = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const uint64_t boot_seconds = now_100ns / 10000000 - ::GetTickCount64() / 1000;
    return std::to_string(boot_seconds / 64);
  }

  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override {
    const std::string host = Mapped(path);
    return std::make_unique<WindowsReadableFile>(OpenNoLink(path, host, GENERIC_READ, OPEN_EXISTING), path, host);
  }
  std::unique_ptr<AppendableFile> OpenForAppending(const std::string& path) override {
    const std::string host = Mapped(path);
    return std::make_unique<WindowsAppendableFile>(OpenNoLink(path, host, kAppendAccess, OPEN_ALWAYS), path, host);
  }
  std::unique_ptr<AppendableFile> OpenEmpty(const std::string& path) override {
    const std::string host = Mapped(path);
    Handle handle = OpenNoLink(path, host, kAppendAccess, OPEN_ALWAYS);
    if (!::SetEndOfFile(handle.get())) throw Win32Error(::GetLastError(), path, host, "empty");
    return std::make_unique<WindowsAppendableFile>(std::move(handle), path, host);
  }
  std::unique_ptr<AppendableFile> CreateExclusive(const std::string& path) override {
    return CreateNew(path, nullptr);
  }
  // The new file gets the model's access control list, so that a replacement or a copy
  // of a private file is no more readable than it.
  std::unique_ptr<AppendableFile> CreateExclusiveLike(const std::string& path, const std::string& model) override {
    const std::string model_host = Mapped(model);
    Handle model_handle = OpenHost(model_host, READ_CONTROL, OPEN_EXISTING);
    if (!model_handle.valid()) {
      const DWORD code = ::GetLastError();
      if (IsAbsence(code)) return CreateNew(path, nullptr);
      throw Win32Error(code, model, model_host, "status");
    }
    PACL access_list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD code = ::GetSecurityInfo(model_handle.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, &access_list, nullptr, &descriptor);
    if (code != ERROR_SUCCESS) throw Win32Error(code, model, model_host, "read permissions");
    std::unique_ptr<void, HLOCAL (*)(HLOCAL)> owned(descriptor, ::LocalFree);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    return CreateNew(path, &attributes);
  }
  std::unique_ptr<UpdatableFile> OpenForUpdate(const std::string& path) override {
    const std::string host = Mapped(path);
    return std::make_unique<WindowsUpdatableFile>(
        OpenNoLink(path, host, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING), path, host);
  }

  std::unique_ptr<FileLock> LockFile(const std::string& path) override {
    const std::string host = Mapped(path);
    CreateForLocking(path, host);
    auto lock = std::make_unique<WindowsFileLock>(path, host);
    // Made again when its holder removed it while this process waited.
    CreateForLocking(path, host);
    return lock;
  }

  std::unique_ptr<FileLock> TryLockFile(const std::string& path) override {
    const std::string host = Mapped(path);
    CreateForLocking(path, host);
    auto lock = std::make_unique<WindowsFileLock>(path, host, false);
    if (!lock->held()) return nullptr;
    CreateForLocking(path, host);
    return lock;
  }

  std::unique_ptr<LockedFile> CreateExclusiveLocked(const std::string& path, const std::string& model) override {
    if (CreateExclusiveLike(path, model) == nullptr) return nullptr;
    const std::string host = Mapped(path);
    const FileStatus created = StatusAt(host, path);
    if (!created.exists) return nullptr;
    // Whoever locks the new file first owns it: a cleaner that got there first removes
    // it, and this caller draws another name.
    auto locked = std::make_unique<WindowsLockedFile>(path, host, created, false);
    if (!locked->held() || !SameFileAt(host, created)) return nullptr;
    return locked;
  }

  std::unique_ptr<LockedFile> LockExistingFile(const std::string& path) override {
    const std::string host = Mapped(path);
    for (;;) {
      const FileStatus before = StatusAt(host, path);
      if (before.link) throw LinkRefused(path, "open for locking", host);
      if (!before.exists || !before.regular) return nullptr;
      auto locked = std::make_unique<WindowsLockedFile>(path, host, before);
      // The file may have been replaced or removed while we waited.
      if (SameFileAt(host, before)) return locked;
    }
  }

  std::unique_ptr<FileWatch> WatchFile(const std::string& path) override {
    const std::string host = Mapped(path);
    const std::string name(BaseName(host));
    return WatchIn(path, host.substr(0, host.size() - name.size()), name);
  }

  std::unique_ptr<FileWatch> WatchFolder(const std::string& path) override { return WatchIn(path, Mapped(path), ""); }

  // A watch on the file `name` of `folder` (a host path), or on all its files for "".
  static std::unique_ptr<FileWatch> WatchIn(const std::string& path, const std::string& folder,
                                            const std::string& name) {
    if (PollOnly()) return MakePollingWatch();
    Handle watched(::CreateFileW(Wide(folder).c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!watched.valid()) {
      throw Win32Error(::GetLastError(), path, folder, name.empty() ? "watch" : "watch its folder");
    }
    return std::make_unique<DirectoryChangesWatch>(std::move(watched), Wide(name));
  }

  std::string GetVariable(const std::string& name) override {
    const std::wstring wide_name = Wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
      const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), &value[0], static_cast<DWORD>(value.size()));
      if (length == 0) return "";
      if (length < value.size()) {
        value.resize(length);
        return Narrow(value);
      }
      value.resize(length);
    }
  }

  // Tries a file of its own there: only creating one tells what the folder's access
  // control list grants.
  DiskSpace FreeSpace(const std::string& path) override {
    const std::string host = HostPath(path);
    ULARGE_INTEGER available{}, total{};
    if (!::GetDiskFreeSpaceExW(Wide(host).c_str(), &available, &total, nullptr)) {
      throw Win32Error(::GetLastError(), path, host, "read the free space");
    }
    DiskSpace space;
    space.available = static_cast<int64_t>(available.QuadPart);
    space.total = static_cast<int64_t>(total.QuadPart);
    return space;
  }

  bool CanCreateFilesIn(const std::string& folder) override {
    const std::string probe = HostPath(folder) + "\\.vek-probe-" + std::to_string(::GetCurrentProcessId());
    HANDLE handle = ::CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ::GetLastError() != ERROR_ACCESS_DENIED;
    ::CloseHandle(handle);
    return true;
  }

  std::string ProgramFolder() override {
    const std::string path = ExecutablePath();
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? "." : path.substr(0, separator);
  }

  // The user's temporary folder (TMP, TEMP, USERPROFILE or the Windows folder, as the
  // system picks it), when it is a folder this process can create files in.
  std::string SystemTemporaryFolder() override {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), &buffer[0]);
    if (length == 0 || length >= buffer.size()) return "";
    buffer.resize(length);
    while (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/')) buffer.pop_back();
    bool exact = false;
    const std::string folder = Narrow(buffer, &exact);
    wchar_t probe[MAX_PATH];
    if (!exact || ::GetTempFileNameW(buffer.c_str(), L"vek", 0, probe) == 0) return "";
    ::DeleteFileW(probe);
    return folder;
  }

  std::string ExecutableBaseName() override {
    std::string name = BaseName(ExecutablePath());
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
  }

  LocalDateTime Now() override {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    LocalDateTime when;
    when.year = now.wYear;
    when.month = now.wMonth;
    when.day = now.wDay;
    when.hour = now.wHour;
    when.minute = now.wMinute;
    when.second = now.wSecond;
    when.nanosecond = static_cast<int64_t>(now.wMilliseconds) * 1000000;
    return when;
  }

  // The local time gives the seconds since midnight to the millisecond; the performance
  // counter adds the finer fraction. The reading is taken afresh from the local time
  // every second, so that it follows clock changes and midnight.
  float Timer() override {
    std::lock_guard<std::mutex> lock(mutex_);
    LARGE_INTEGER count;
    ::QueryPerformanceCounter(&count);
    if (!timer_based_ || count.QuadPart - base_count_ > static_cast<int64_t>(counts_per_second_)) {
      const LocalDateTime now = Now();
      ::QueryPerformanceCounter(&count);
      base_seconds_ = now.SecondsSinceMidnight();
      base_count_ = count.QuadPart;
      timer_based_ = true;
    }
    double seconds = base_seconds_ + static_cast<double>(count.QuadPart - base_count_) / counts_per_second_;
    if (seconds >= 86400.0) seconds -= 86400.0;
    return static_cast<float>(seconds);
  }

  int64_t SteadyNanoseconds() override {
    LARGE_INTEGER count;
    ::QueryPerformanceCounter(&count);
    // Whole seconds and the remainder apart, so that no product overflows.
    const int64_t frequency = static_cast<int64_t>(counts_per_second_);
    return count.QuadPart / frequency * 1000000000 + count.QuadPart % frequency * 1000000000 / frequency;
  }

  void SleepMilliseconds(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  // The command line goes to the program as the system gives it; no shell reads it.
  void StartProcess(const std::string& command_line, int show_state) override {
    std::vector<std::string> arguments;
    const std::string program = ProgramToStart(*this, command_line, arguments);
    std::wstring line = Wide(command_line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show_state);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(Wide(program).c_str(), &line[0], nullptr, nullptr, FALSE,
                          DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &started)) {
      const DWORD code = ::GetLastError();
      throw VekError(ErrorKind::kCannotStart, arguments[0], SystemMessage(code));
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
  }

  DesktopHooks& Desktop() override { return InstalledDesktopHooks(); }

 private:
  // Appending files also have write access, to cut back a write that fell short.
  static constexpr DWORD kAppendAccess = FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

  // The host path: the system's own (with "\\" for "/"), unless $VEK_DRIVE_X names a
  // folder for its drive (tests and relocated installations) and the path does not lie
  // in that folder already; a leading separator stands for drive C:'s root there as well.
  std::string Mapped(const std::string& path) {
    char letter = 0;
    size_t rest = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
      letter = UpperChar(path[0]);
      rest = 2;
    } else if (!path.empty() && IsSeparator(path[0]) && !(path.size() >= 2 && IsSeparator(path[1]))) {
      letter = 'C';
    }
    std::string folder = letter == 0 ? "" : GetVariable(std::string("VEK_DRIVE_") + letter);
    std::string host;
    if (folder.empty() || IsInside(path, folder)) {
      host = path;
    } else {
      while (rest < path.size() && IsSeparator(path[rest])) ++rest;
      while (folder.size() > 3 && IsSeparator(folder.back())) folder.pop_back();
      host = rest == path.size() ? folder : folder + (IsSeparator(folder.back()) ? "" : "\\") + path.substr(rest);
    }
    // Host paths are spelt with the system's own separator.
    std::replace(host.begin(), host.end(), '/', '\\');
    return host;
  }

  // The length of the root of a host path: "C:\\", "\\\\server\\share\\", "\\" or nothing.
  static size_t RootLength(const std::string& host) {
    if (host.size() >= 2 && host[1] == ':') return host.size() >= 3 && host[2] == '\\' ? 3 : 2;
    if (host.size() >= 2 && host[0] == '\\' && host[1] == '\\') {
      size_t end = host.find('\\', 2);
      if (end != std::string::npos) end = host.find('\\', end + 1);
      return end == std::string::npos ? host.size() : end + 1;
    }
    return !host.empty() && host[0] == '\\' ? 1 : 0;
  }

  // The name of the entry at `host` as its folder spells it, or "" when there is none
  // (or it has no Windows-1252 spelling).
  static std::string ListedSpelling(const std::string& host, const std::string& name) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(Wide(host).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return "";
    ::FindClose(search);
    bool exact = false;
    const std::string listed = Narrow(found.cFileName, &exact);
    return exact && EqualNoCase(listed, name) ? listed : "";
  }

  // The file a lock stands for is created when missing; a missing folder is a path
  // failure. A link there is refused rather than followed.
  static void CreateForLocking(const std::string& path, const std::string& host) {
    Handle created = OpenHost(host, FILE_READ_ATTRIBUTES, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!created.valid()) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_PATH_NOT_FOUND) throw VekError(ErrorKind::kPathNotFound, path, "its folder is missing");
      throw Win32Error(code, path, host, "open for locking");
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(created.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      throw LinkRefused(path, "open for locking", host);
    }
  }

  // Does `path` lie in `folder` already (a host path, such as the program folder)?
  static bool IsInside(const std::string& path, const std::string& folder) {
    if (path.size() < folder.size()) return false;
    for (size_t i = 0; i < folder.size(); ++i) {
      const bool both_separators = IsSeparator(path[i]) && IsSeparator(folder[i]);
      if (!both_separators && UpperChar(path[i]) != UpperChar(folder[i])) return false;
    }
    return path.size() == folder.size() || IsSeparator(path[folder.size()]) || IsSeparator(folder.back());
  }

  // Opens an existing file, or creates it with OPEN_ALWAYS: a missing file is a file
  // failure, a missing folder a path failure when the file would be created.
  static Handle Open(const std::string& path, const std::string& host, DWORD access, DWORD disposition,
                     DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    Handle handle = OpenHost(host, access, disposition, flags);
    if (handle.valid()) return handle;
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      throw VekError(disposition == OPEN_ALWAYS ? ErrorKind::kPathNotFound : ErrorKind::kFileNotFound, path,
                     "open: " + SystemMessage(code), host);
    }
    throw Win32Error(code, path, host, "open");
  }

  // As Open, refusing a link at the last component instead of following it.
  static Handle OpenNoLink(const std::string& path, const std::string& host, DWORD access, DWORD disposition) {
    Handle handle = Open(path, host, access, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle.get(), &info)) throw Win32Error(::GetLastError(), path, host, "status");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) throw LinkRefused(path, "open", host);
    return handle;
  }


  // Creates the file only where nothing is, not even a link; null when something is.
  std::unique_ptr<AppendableFile> CreateNew(const std::string& path, SECURITY_ATTRIBUTES* attributes) {
    const std::string host = Mapped(path);
    Handle handle(::CreateFileW(Wide(host).c_str(), kAppendAccess, kShareAll, attributes, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return nullptr;
      throw Win32Error(code, path, host, "create");
    }
    return std::make_unique<WindowsAppendableFile>(std::move(handle), path, host);
  }

  static std::string ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
      // Without its own path the program cannot name its folder or itself truly.
      if (length == 0) throw Win32Error(::GetLastError(), "", "", "find the program's own path");
      if (length < buffer.size()) {
        buffer.resize(length);
        return Narrow(buffer);
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  std::mutex mutex_;
  double counts_per_second_ = 1.0;
  bool timer_based_ = false;
  double base_seconds_ = 0.0;
  int64_t base_count_ = 0;
};

// The standard streams carry the program's bytes unchanged, as on POSIX: the C runtime
// would otherwise turn CR LF into LF on input and LF into CR LF on output. A console
// window shows them as the characters they stand for. Set before main runs, in every
// program that is built with this host.
const bool kBinaryStandardStreams = [] {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ShowStandardStreamsAsCharacters();
  return true;
}();

}  // namespace

// Through the system's own time-zone rules, which also hold for instants before 1970.
LocalDateTime LocalDateTimeOfEpoch(int64_t epoch_nanoseconds) {
  int64_t ticks = epoch_nanoseconds / 100;
  int64_t below_tick = epoch_nanoseconds % 100;
  if (below_tick < 0) {
    below_tick += 100;
    --ticks;
  }
  ticks += kEpochDifference;
  const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME universal, local;
  LocalDateTime when;
  if (!::FileTimeToSystemTime(&utc, &universal) || !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return when;
  }
  when.year = local.wYear;
  when.month = local.wMonth;
  when.day = local.wDay;
  when.hour = local.wHour;
  when.minute = local.wMinute;
  when.second = local.wSecond;
  // The milliseconds come from the system; the finer part from the instant itself.
  when.nanosecond = static_cast<int64_t>(local.wMilliseconds) * 1000000 + (ticks % 10000) * 100 + below_tick;
  return when;
}

bool IsExecutableHostFile(const std::string& host_path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(host_path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Env& HostEnv() {
  static WindowsEnv env;
  return env;
}

DesktopHooks& HostDesktopHooks() {
  static WindowsDesktop desktop;
  return desktop;
}

}  // namespace vek
