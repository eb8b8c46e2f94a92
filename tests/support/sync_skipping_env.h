#pragma once

// A host that skips every sync, for runs that check or price what the code writes rather
// than whether the disk keeps it: the fuzz targets, and the benchmarks' unsynced rows.
#include <memory>
#include <string>
#include <utility>

#include "platform/env.h"

namespace vek::testing {

class SyncSkippingEnv : public EnvWrapper {
 public:
  explicit SyncSkippingEnv(Env& target) : EnvWrapper(target) {}

  std::unique_ptr<AppendableFile> OpenForAppending(const std::string& path) override {
    return Unsynced(EnvWrapper::OpenForAppending(path));
  }
  std::unique_ptr<AppendableFile> OpenEmpty(const std::string& path) override {
    return Unsynced(EnvWrapper::OpenEmpty(path));
  }
  std::unique_ptr<AppendableFile> CreateExclusive(const std::string& path) override {
    return Unsynced(EnvWrapper::CreateExclusive(path));
  }
  std::unique_ptr<AppendableFile> CreateExclusiveLike(const std::string& path, const std::string& model) override {
    return Unsynced(EnvWrapper::CreateExclusiveLike(path, model));
  }
  void SyncFile(const std::string&) override {}
  void SyncFolderOf(const std::string&) override {}
  void SyncEverything() override {}

 private:
  class UnsyncedFile : public AppendableFile {
   public:
    explicit UnsyncedFile(std::unique_ptr<AppendableFile> file) : file_(std::move(file)) {}
    int number() const override { return file_->number(); }
    Written WriteSome(const char* data, size_t size) override { return file_->WriteSome(data, size); }
    void CutBack(int64_t length, int64_t expected_length) override { file_->CutBack(length, expected_length); }
    void Sync() override {}

   private:
    std::unique_ptr<AppendableFile> file_;
  };

  static std::unique_ptr<AppendableFile> Unsynced(std::unique_ptr<AppendableFile> file) {
    if (!file) return file;
    return std::make_unique<UnsyncedFile>(std::move(file));
  }
};

}  // namespace vek::testing
