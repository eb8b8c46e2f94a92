#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "data/module_state.h"
#include "file/module_state.h"
#include "tests/support/sync_skipping_env.h"

namespace vek::fuzz {
namespace {

// Bytes as a C string literal would show them, so that CR, LF and NUL stay visible.
std::string Escaped(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      shown += '\\';
      shown += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      shown += code;
    }
  }
  return shown;
}

}  // namespace

std::vector<std::string> Fields(const uint8_t* data, size_t size, size_t count) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() + 1 < count && start <= input.size()) {
    const size_t end = std::min(input.find('\0', start), input.size());
    fields.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  fields.emplace_back(start < input.size() ? input.substr(start) : std::string_view());
  fields.resize(count);
  return fields;
}

testing::TestEnv& Host() {
  static testing::TestEnv* const host = [] {
    auto* env = new testing::TestEnv();
    // The targets check what the code writes, not that the disk keeps it, and waiting
    // for the disk would cut the runs per second tenfold.
    static testing::SyncSkippingEnv* const without_syncs = new testing::SyncSkippingEnv(*env);
    SetCurrentEnv(without_syncs);
    env->CreateFolders("C:\\DB");
    env->CreateFolders("C:\\Q");
    // The host's folder goes when the run ends; a crashing run leaves it for inspection.
    std::atexit([] {
      SetCurrentEnv(nullptr);
      delete without_syncs;
      delete host;
    });
    return env;
  }();
  return *host;
}

void ResetModules() {
  data::ResetDataModule();
  data::DataModule().DatabankTempDir = "C:\\TEMP";
  file::ResetFileModule();
  file::FileModule().InterfaceTempDir = "C:\\TEMP";
}

void WriteFileAt(const std::string& path, const std::string& bytes, int64_t seconds) {
  testing::TestEnv& host = Host();
  host.WriteFile(path, bytes);
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  if (::utimensat(AT_FDCWD, host.Host(path).c_str(), times, 0) != 0) Fail("setting the time of " + path, "", "");
}

std::vector<std::string> FolderNames(const std::string& system_folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Host().Host(system_folder))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Fail(const std::string& what, std::string_view expected, std::string_view actual) {
  std::fprintf(stderr, "\n%s\n  expected: \"%s\"\n  actual:   \"%s\"\n", what.c_str(), Escaped(expected).c_str(),
               Escaped(actual).c_str());
  std::abort();
}

}  // namespace vek::fuzz
