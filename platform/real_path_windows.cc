#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/real_path.h"
#include "platform/text.h"

namespace vek {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = ::MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(1252, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(1252, 0, wide.data(), size, &text[0], length, nullptr, nullptr);
  return text;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path of the open folder `folder` with every link resolved, or "" when it is no
// folder or has none.
std::string FinalPathOf(HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION info;
  wchar_t buffer[32768];
  const bool is_folder =
      ::GetFileInformationByHandle(folder, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const DWORD length = is_folder ? ::GetFinalPathNameByHandleW(folder, buffer, 32768, FILE_NAME_NORMALIZED) : 0;
  if (length == 0 || length >= 32768) return "";
  std::string resolved = Narrow(std::wstring(buffer, length));
  // "\\?\C:\x" is C:\x; "\\?\UNC\server\share" is \\server\share.
  if (resolved.rfind("\\\\?\\UNC\\", 0) == 0) {
    resolved = "\\\\" + resolved.substr(8);
  } else if (resolved.rfind("\\\\?\\", 0) == 0) {
    resolved.erase(0, 4);
  }
  while (resolved.size() > 3 && IsSeparator(resolved.back())) resolved.pop_back();
  return resolved;
}

// Holds every folder from the root to the folder: opened for listing (an opening for its
// attributes alone would not count in the sharing checks) without FILE_SHARE_DELETE, none
// of them can be renamed or removed, so the path keeps leading to the folders opened.
class WindowsHeldFolder : public HeldFolder {
 public:
  explicit WindowsHeldFolder(std::string folder) : path_(std::move(folder)) {}
  ~WindowsHeldFolder() override {
    for (HANDLE handle : handles_) ::CloseHandle(handle);
  }
  WindowsHeldFolder(const WindowsHeldFolder&) = delete;
  WindowsHeldFolder& operator=(const WindowsHeldFolder&) = delete;
  std::string PathTo(const std::string& target, const std::string&) const override { return target; }

  // Opens and holds `host`, a folder that must not be a link; returns its handle.
  HANDLE Hold(const std::string& host, bool link_allowed) {
    const HANDLE handle = ::CreateFileW(
        Wide(host).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (link_allowed ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      throw VekError(ErrorKind::kPermissionDenied, path_, "cannot hold the folder " + host, path_);
    }
    handles_.push_back(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (!link_allowed && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
      throw VekError(ErrorKind::kPermissionDenied, path_, "open folder: " + host + " is a link or not a folder",
                     path_);
    }
    return handle;
  }

 private:
  std::string path_;
  std::vector<HANDLE> handles_;
};

}  // namespace

std::string ResolvedFolder(const std::string& host_folder) {
  HANDLE folder = ::CreateFileW(Wide(host_folder).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return "";
  const std::string resolved = FinalPathOf(folder);
  ::CloseHandle(folder);
  return resolved;
}

std::unique_ptr<HeldFolder> HoldFolderBeneath(const std::string& root, const std::string& folder) {
  if (!IsWithinFolder(folder, root)) {
    throw VekError(ErrorKind::kPermissionDenied, folder, "it lies outside " + root, folder);
  }
  auto held = std::make_unique<WindowsHeldFolder>(folder);
  // The root is named resolved already, so it may be reached through links.
  const std::string final_root = FinalPathOf(held->Hold(root, true));
  HANDLE last = nullptr;
  size_t start = root.size();
  while (start < folder.size()) {
    while (start < folder.size() && IsSeparator(folder[start])) ++start;
    size_t end = folder.find_first_of("\\/", start);
    if (end == std::string::npos) end = folder.size();
    if (end > start) last = held->Hold(folder.substr(0, end), false);
    start = end;
  }
  // What the handle opened, not what the path said, must lie within the root.
  if (last != nullptr && !IsWithinFolder(FinalPathOf(last), final_root)) {
    throw VekError(ErrorKind::kPermissionDenied, folder, "it lies outside " + root, folder);
  }
  return held;
}

std::string HostFolderOf(const std::string& host_path) {
  const size_t separator = host_path.find_last_of("\\/");
  return separator == std::string::npos ? "." : host_path.substr(0, separator + 1);
}

bool IsWithinFolder(const std::string& folder, const std::string& root) {
  if (folder.size() < root.size()) return false;
  for (size_t i = 0; i < root.size(); ++i) {
    if (IsSeparator(folder[i]) && IsSeparator(root[i])) continue;
    if (UpperChar(folder[i]) != UpperChar(root[i])) return false;
  }
  return folder.size() == root.size() || IsSeparator(root.back()) || IsSeparator(folder[root.size()]);
}

}  // namespace vek
