#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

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

}  // namespace

std::string ResolvedFolder(const std::string& host_folder) {
  HANDLE folder = ::CreateFileW(Wide(host_folder).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION info;
  wchar_t buffer[32768];
  const bool is_folder =
      ::GetFileInformationByHandle(folder, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const DWORD length = is_folder ? ::GetFinalPathNameByHandleW(folder, buffer, 32768, FILE_NAME_NORMALIZED) : 0;
  ::CloseHandle(folder);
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

bool IsSymbolicLink(const std::string& host_path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(host_path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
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
