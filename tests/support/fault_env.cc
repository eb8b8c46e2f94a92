/*
 * Wraps a host environment so that every file operation, including those on files it opened, first
 * passes through Step, which counts calls, can cut the power and returns an injected errno. Faults
 * are armed by operation, by any step, or as a short write cut to a byte count with the following
 * write failing. A power-loss model, when recorded, hears of syncs and unlinks and decides what
 * survives PowerOffNow and Restart. SweepFaults reruns a piece of work with a fault at each step
 * and each write until none fires. SweepPowerLoss cuts the power at each step until the work
 * finishes first.
 */
#include "tests/support/fault_env.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/error.h"

namespace vek::testing {
namespace {

class FaultReadable : public ReadableFile {
 public:
  FaultReadable(std::unique_ptr<ReadableFile> file, FaultEnv& env) : file_(std::move(file)), env_(env) {}
  int number() const override { return file_->number(); }
  std::string ReadAll() override {
    // Reads pass an empty path to Step, so before_step sees no path for them.
    if (const int error = env_.Step(Op::kReadAll, "")) throw ErrorFromErrno(error, "", "injected read");
    return file_->ReadAll();
  }
  size_t ReadSome(char* buffer, size_t size) override {
    if (const int error = env_.Step(Op::kReadSome, "")) throw ErrorFromErrno(error, "", "injected read");
    return file_->ReadSome(buffer, size);
  }

 private:
  std::unique_ptr<ReadableFile> file_;
  FaultEnv& env_;
};

class FaultAppendable : public AppendableFile {
 public:
  FaultAppendable(std::unique_ptr<AppendableFile> file, FaultEnv& env, std::string host)
      : file_(std::move(file)), env_(env), host_(std::move(host)) {}
  int number() const override { return file_->number(); }
  // A write first takes any step fault; ShortWrite can then shrink keep, and only that many bytes
  // go to the wrapped file, so the caller sees a partial write and its next write fails.
  Written WriteSome(const char* data, size_t size) override {
    if (const int error = env_.Step(Op::kWrite, "")) throw ErrorFromErrno(error, "", "injected write");
    size_t keep = size;
    int error = 0;
    if (!env_.ShortWrite(size, keep, error)) throw ErrorFromErrno(error, "", "injected write");
    return file_->WriteSome(data, keep);
  }
  void CutBack(int64_t length, int64_t expected_length) override {
    if (const int error = env_.Step(Op::kCutBack, "")) throw ErrorFromErrno(error, "", "injected truncate");
    file_->CutBack(length, expected_length);
  }
  void Sync() override {
    if (const int error = env_.Step(Op::kSync, "")) throw ErrorFromErrno(error, "", "injected sync");
    file_->Sync();
    // The sync is reported to the power model only after the wrapped sync returns, so bytes count
    // as durable only after a successful sync.
    env_.NoteSynced(host_);
  }

 private:
  std::unique_ptr<AppendableFile> file_;
  FaultEnv& env_;
  std::string host_;  // where the file was opened (a sync comes before its rename)
};

template <typename Base>
class FaultUpdatable : public Base {
 public:
  FaultUpdatable(std::unique_ptr<Base> file, FaultEnv& env) : file_(std::move(file)), env_(env) {}
  int number() const override { return file_->number(); }
  std::string ReadAt(int64_t offset, size_t length) override {
    if (const int error = env_.Step(Op::kReadAt, "")) throw ErrorFromErrno(error, "", "injected read");
    return file_->ReadAt(offset, length);
  }
  // A positional write cannot report a partial result, so a short write puts the first keep bytes
  // and then throws.
  void WriteAt(int64_t offset, const std::string& data) override {
    if (const int error = env_.Step(Op::kWriteAt, "")) throw ErrorFromErrno(error, "", "injected write");
    size_t keep = data.size();
    int error = 0;
    if (!env_.ShortWrite(data.size(), keep, error)) throw ErrorFromErrno(error, "", "injected write");
    if (keep == data.size()) {
      file_->WriteAt(offset, data);
      return;
    }
    // The host puts the first bytes, then its try to put the rest fails.
    file_->WriteAt(offset, data.substr(0, keep));
    size_t rest = data.size() - keep;
    // ShortWrite always shortens to fewer bytes than the whole, which leaves its next-write
    // failure pending; this second call takes that failure and sets error. For 10 bytes cut to 4,
    // four bytes land at offset and the call throws.
    env_.ShortWrite(rest, rest, error);
    throw ErrorFromErrno(error, "", "injected write");
  }

 protected:
  std::unique_ptr<Base> file_;
  FaultEnv& env_;
};

class FaultLocked : public FaultUpdatable<LockedFile> {
 public:
  using FaultUpdatable<LockedFile>::FaultUpdatable;
  // A locked file adds a step for its status call on top of the updatable steps.
  FileStatus Status() override {
    if (const int error = env_.Step(Op::kFileStatus, "")) throw ErrorFromErrno(error, "", "injected status");
    return file_->Status();
  }
};

template <typename File, typename Wrapper>
std::unique_ptr<File> Wrap(std::unique_ptr<File> file, FaultEnv& env) {
  // A null file from the wrapped environment stays null, so callers still see a failed open.
  if (file == nullptr) return file;
  return std::make_unique<Wrapper>(std::move(file), env);
}

std::unique_ptr<AppendableFile> WrapAppendable(std::unique_ptr<AppendableFile> file, FaultEnv& env,
                                               const std::string& path) {
  if (file == nullptr) return file;
  // The host path is kept at open, because the file may be renamed before it is synced.
  return std::make_unique<FaultAppendable>(std::move(file), env, env.target().HostPath(path));
}

}  // namespace

const char* OpName(Op op) {
  switch (op) {
    case Op::kStat: return "Stat";
    case Op::kRename: return "RenameFile";
    case Op::kDelete: return "DeleteFile";
    case Op::kListFiles: return "ListFiles";
    case Op::kListedName: return "ListedName";
    case Op::kCreateFolders: return "CreateFolders";
    case Op::kOpenForReading: return "OpenForReading";
    case Op::kOpenForAppending: return "OpenForAppending";
    case Op::kOpenEmpty: return "OpenEmpty";
    case Op::kCreateExclusive: return "CreateExclusive";
    case Op::kOpenForUpdate: return "OpenForUpdate";
    case Op::kLockFile: return "LockFile";
    case Op::kLockExistingFile: return "LockExistingFile";
    case Op::kTryLockFile: return "TryLockFile";
    case Op::kReadAll: return "ReadAll";
    case Op::kReadSome: return "ReadSome";
    case Op::kWrite: return "Write";
    case Op::kCutBack: return "CutBack";
    case Op::kSync: return "Sync";
    case Op::kReadAt: return "ReadAt";
    case Op::kWriteAt: return "WriteAt";
    case Op::kFileStatus: return "FileStatus";
    case Op::kSyncFile: return "SyncFile";
    case Op::kSyncFolder: return "SyncFolderOf";
    case Op::kSyncEverything: return "SyncEverything";
  }
  return "?";
}

// The fault fires on the nth call of op; with from_then_on, every later matching call fails too.
void FaultEnv::FailCall(Op op, int nth, int error, bool from_then_on) {
  Fault fault;
  fault.op = op;
  fault.nth = nth;
  fault.error = error;
  fault.from_then_on = from_then_on;
  faults_.push_back(fault);
}

void FaultEnv::FailStep(int nth, int error, bool from_then_on) {
  FailCall(Op::kStat, nth, error, from_then_on);
  // The operation given is ignored for matching; the fault counts every step.
  faults_.back().any_op = true;  // counts every call, whatever its operation
}

// Only one short-write fault is armed at a time, and its write count starts again from zero.
void FaultEnv::CutWriteShort(int nth, size_t keep, int error) {
  short_nth_ = nth;
  writes_seen_ = 0;
  short_keep_ = keep;
  short_error_ = error;
  fail_next_write_ = false;
}

// The injected count and call counts are kept, so a sweep can tell whether a run fired anything.
void FaultEnv::ClearFaults() {
  faults_.clear();
  fired_ = false;
  short_nth_ = 0;
  fail_next_write_ = false;
}

int FaultEnv::Calls(Op op) const {
  const auto found = calls_.find(op);
  return found == calls_.end() ? 0 : found->second;
}

void FaultEnv::ResetCounts() {
  calls_.clear();
  steps_ = 0;
}

int FaultEnv::Step(Op op, const std::string& path) {
  // Once the power is off, every call fails until Restart.
  if (powered_off_) throw PowerFailure();
  ++calls_[op];
  ++steps_;
  if (before_step) before_step(op, path);
  // PowerOffAtStep(3) lets two steps through and cuts the power on the third; the countdown is
  // cleared so it fires only once.
  if (power_off_at_ > 0 && --power_off_at_ == 0) {
    PowerOffNow(power_random_);
    throw PowerFailure();
  }
  int error = 0;
  for (Fault& fault : faults_) {
    if (!fault.any_op && fault.op != op) continue;
    ++fault.seen;
    // With nth 2, only the second matching call fails unless from_then_on is set. When several
    // faults match, the last one in the list decides the error.
    if (fault.seen == fault.nth || (fault.from_then_on && fault.seen > fault.nth)) error = fault.error;
  }
  if (error != 0) {
    fired_ = true;
    ++injected_;
  }
  return error;
}

// Returns false with error set when the whole write fails, and true with keep possibly lowered
// otherwise; short_nth_ of zero means no short write is armed.
bool FaultEnv::ShortWrite(size_t size, size_t& keep, int& error) {
  if (short_nth_ == 0) return true;
  if (fail_next_write_) {
    fail_next_write_ = false;
    short_nth_ = 0;
    fired_ = true;
    ++injected_;
    error = short_error_;
    return false;
  }
  if (++writes_seen_ != short_nth_) return true;
  fired_ = true;
  ++injected_;
  // A keep of zero, or a write of at most one byte, cannot be cut short, so that write fails
  // outright and the fault is spent.
  if (short_keep_ == 0 || size <= 1) {
    short_nth_ = 0;
    error = short_error_;
    return false;
  }
  // The write is always left at least one byte short: a keep of 1000000 on a 30-byte write keeps
  // 29.
  keep = std::min(short_keep_, size - 1);
  fail_next_write_ = true;
  return true;
}

void FaultEnv::RecordForPowerLoss(const std::string& root) {
  power_.reset();  // its stash goes with it, before the new record makes its own
  power_ = std::make_unique<PowerLossModel>(root);
}

void FaultEnv::PowerOffAtStep(int nth, std::mt19937* random) {
  power_off_at_ = nth;
  power_random_ = random;
}

// A null random is passed on to the model as is.
void FaultEnv::PowerOffNow(std::mt19937* random) {
  power_off_at_ = 0;
  powered_off_ = true;
  if (power_) power_->PowerOff(random);
}

void FaultEnv::Restart() {
  if (power_) power_->Restart();
  powered_off_ = false;
  power_off_at_ = 0;
  // Each restart changes BootIdentity, which appends the restart count.
  ++restarts_;
}

void FaultEnv::NoteSynced(const std::string& host) {
  if (power_) power_->SyncedFile(host);
}

void FaultEnv::BeforeUnlink(const std::string& p) {
  // The model hears of the unlink before it happens, while the old file still exists.
  if (power_) power_->BeforeUnlink(target().HostPath(p));
}

void FaultEnv::Throw(int error, Op op, const std::string& path) {
  throw ErrorFromErrno(error, path, std::string("injected ") + OpName(op));
}

void FaultEnv::Check(Op op, const std::string& path) {
  if (const int error = Step(op, path)) Throw(error, op, path);
}

FileStatus FaultEnv::Stat(const std::string& p) {
  const int error = Step(Op::kStat, p);
  // An injected missing-file error gives the status of a file that is not there instead of
  // throwing.
  if (error == ENOENT || error == ENOTDIR) return FileStatus();
  if (error != 0) Throw(error, Op::kStat, p);
  return EnvWrapper::Stat(p);
}

int64_t FaultEnv::FileLength(const std::string& p) {
  Check(Op::kStat, p);
  return EnvWrapper::FileLength(p);
}

void FaultEnv::RenameFile(const std::string& f, const std::string& t) {
  // The step is counted against the target path, the one being replaced.
  Check(Op::kRename, t);
  BeforeUnlink(t);
  EnvWrapper::RenameFile(f, t);
}

void FaultEnv::DeleteFile(const std::string& p) {
  Check(Op::kDelete, p);
  BeforeUnlink(p);
  EnvWrapper::DeleteFile(p);
}

void FaultEnv::SyncFile(const std::string& p) {
  Check(Op::kSyncFile, p);
  EnvWrapper::SyncFile(p);
  // As with file syncs, the model hears of it only after the wrapped call succeeds.
  if (power_) power_->SyncedFile(target().HostPath(p));
}

void FaultEnv::SyncFolderOf(const std::string& p) {
  Check(Op::kSyncFolder, p);
  EnvWrapper::SyncFolderOf(p);
  if (power_) power_->SyncedFolderOf(target().HostPath(p));
}

void FaultEnv::SyncEverything() {
  Check(Op::kSyncEverything, "");
  EnvWrapper::SyncEverything();
  if (power_) power_->SyncedEverything();
}

std::string FaultEnv::BootIdentity() { return EnvWrapper::BootIdentity() + "/" + std::to_string(restarts_); }

std::vector<std::string> FaultEnv::ListFiles(const std::string& p) {
  Check(Op::kListFiles, p);
  return EnvWrapper::ListFiles(p);
}

std::string FaultEnv::ListedName(const std::string& p) {
  Check(Op::kListedName, p);
  return EnvWrapper::ListedName(p);
}

void FaultEnv::CreateFolders(const std::string& p) {
  Check(Op::kCreateFolders, p);
  EnvWrapper::CreateFolders(p);
}

std::unique_ptr<ReadableFile> FaultEnv::OpenForReading(const std::string& p) {
  Check(Op::kOpenForReading, p);
  return Wrap<ReadableFile, FaultReadable>(EnvWrapper::OpenForReading(p), *this);
}

std::unique_ptr<AppendableFile> FaultEnv::OpenForAppending(const std::string& p) {
  Check(Op::kOpenForAppending, p);
  return WrapAppendable(EnvWrapper::OpenForAppending(p), *this, p);
}

std::unique_ptr<AppendableFile> FaultEnv::OpenEmpty(const std::string& p) {
  Check(Op::kOpenEmpty, p);
  return WrapAppendable(EnvWrapper::OpenEmpty(p), *this, p);
}

std::unique_ptr<AppendableFile> FaultEnv::CreateExclusive(const std::string& p) {
  const int error = Step(Op::kCreateExclusive, p);
  // An injected EEXIST gives a null file instead of an error.
  if (error == EEXIST) return nullptr;
  if (error != 0) Throw(error, Op::kCreateExclusive, p);
  return WrapAppendable(EnvWrapper::CreateExclusive(p), *this, p);
}

std::unique_ptr<AppendableFile> FaultEnv::CreateExclusiveLike(const std::string& p, const std::string& m) {
  const int error = Step(Op::kCreateExclusive, p);
  if (error == EEXIST) return nullptr;
  if (error != 0) Throw(error, Op::kCreateExclusive, p);
  return WrapAppendable(EnvWrapper::CreateExclusiveLike(p, m), *this, p);
}

std::unique_ptr<LockedFile> FaultEnv::CreateExclusiveLocked(const std::string& p, const std::string& m) {
  const int error = Step(Op::kCreateExclusive, p);
  if (error == EEXIST) return nullptr;
  if (error != 0) Throw(error, Op::kCreateExclusive, p);
  return Wrap<LockedFile, FaultLocked>(EnvWrapper::CreateExclusiveLocked(p, m), *this);
}

std::unique_ptr<UpdatableFile> FaultEnv::OpenForUpdate(const std::string& p) {
  Check(Op::kOpenForUpdate, p);
  return Wrap<UpdatableFile, FaultUpdatable<UpdatableFile>>(EnvWrapper::OpenForUpdate(p), *this);
}

// The returned lock is not wrapped, so later calls on it take no steps.
std::unique_ptr<FileLock> FaultEnv::LockFile(const std::string& p) {
  const int error = Step(Op::kLockFile, p);
  if (error != 0) {
    // The host opens the file, creating it when missing, before it asks for the lock: a
    // lock that fails leaves the file it created.
    EnvWrapper::LockFile(p);
    Throw(error, Op::kLockFile, p);
  }
  return EnvWrapper::LockFile(p);
}

std::unique_ptr<LockedFile> FaultEnv::LockExistingFile(const std::string& p) {
  const int error = Step(Op::kLockExistingFile, p);
  // A missing file gives a null result instead of an error.
  if (error == ENOENT || error == ENOTDIR) return nullptr;
  if (error != 0) Throw(error, Op::kLockExistingFile, p);
  return Wrap<LockedFile, FaultLocked>(EnvWrapper::LockExistingFile(p), *this);
}

std::unique_ptr<FileLock> FaultEnv::TryLockFile(const std::string& p) {
  Check(Op::kTryLockFile, p);
  return EnvWrapper::TryLockFile(p);
}

// With real_clock set, the three clock calls and sleeping use the host environment.
LocalDateTime FaultEnv::Now() { return real_clock ? HostEnv().Now() : EnvWrapper::Now(); }
float FaultEnv::Timer() { return real_clock ? HostEnv().Timer() : EnvWrapper::Timer(); }
int64_t FaultEnv::SteadyNanoseconds() {
  return real_clock ? HostEnv().SteadyNanoseconds() : EnvWrapper::SteadyNanoseconds();
}
void FaultEnv::SleepMilliseconds(int ms) {
  if (real_clock) {
    HostEnv().SleepMilliseconds(ms);
  } else {
    EnvWrapper::SleepMilliseconds(ms);
  }
  // The running total of slept seconds is handed to after_sleep.
  slept_seconds += ms / 1000.0;
  if (after_sleep) after_sleep(slept_seconds);
}

// Only a VekError counts as a reported failure; any other exception passes to the caller.
bool ReportsFailure(const std::function<void()>& write) {
  try {
    write();
  } catch (const VekError&) {
    return true;
  }
  return false;
}

// Runs once with a fault at step 1, 2 and so on until the fault no longer fires, which means the
// work takes fewer steps, then does the same for short writes at each write.
void SweepFaults(FaultEnv& faults, const std::string& label, const SweptRun& once) {
  // Bounds that no write of the store comes near; reaching one means the sweep never ends.
  constexpr int kMaxSteps = 500;
  constexpr int kMaxWrites = 100;
  // Faults are cleared again inside the arm callback so that faults left over from the run's setup
  // cannot fire; a fault fired if the injected count grew.
  const auto fired_with = [&faults, &once](const std::string& where, const std::function<void()>& fault) {
    const int injected = faults.injected();
    faults.ClearFaults();
    once(where, [&] {
      faults.ClearFaults();
      fault();
    });
    faults.ClearFaults();
    return faults.injected() > injected;
  };
  for (int step = 1;; ++step) {
    if (!fired_with(", step " + std::to_string(step), [&] { faults.FailStep(step); })) break;
    if (step == kMaxSteps) {
      ADD_FAILURE() << label << ": still failing at step " << step;
      break;
    }
  }
  for (int write = 1;; ++write) {
    bool fired = false;
    // Keep 0 fails the write outright, 1 and 4 leave partial writes, and 1000000 is capped to one
    // byte short of each write.
    for (size_t keep : {size_t{0}, size_t{1}, size_t{4}, size_t{1000000}}) {
      fired |= fired_with(", write " + std::to_string(write) + " cut to " + std::to_string(keep),
                          [&] { faults.CutWriteShort(write, keep); });
    }
    if (!fired) break;
    if (write == kMaxWrites) {
      ADD_FAILURE() << label << ": still writing at write " << write;
      break;
    }
  }
}

void SweepPowerLoss(FaultEnv& faults, const std::string& root, const std::function<void()>& prepare,
                    const std::function<void()>& work, const PowerLossCheck& check) {
  constexpr int kMaxSteps = 2000;  // no swept work comes near; reaching it means the sweep never ends
  // Each step is swept twice, once losing all unsynced bytes and once keeping some chosen by the
  // random generator.
  for (const bool keep_some : {false, true}) {
    for (int step = 1;; ++step) {
      prepare();
      faults.RecordForPowerLoss(root);
      // Seeding by the step makes each run repeatable.
      std::mt19937 random(static_cast<unsigned>(step));
      std::mt19937* kept = keep_some ? &random : nullptr;
      faults.PowerOffAtStep(step, kept);
      bool returned = false;
      try {
        work();
        // The work counts as returned only if it finished with the power still on.
        returned = !faults.powered_off();
      } catch (const VekError&) {
        // A PowerFailure, or a failure the work reported before the power went.
      }
      const bool cut_during = faults.powered_off();
      // When the work finished before the step came, the power is cut afterwards so check sees
      // what a returned call left durable.
      if (!cut_during) faults.PowerOffNow(kept);
      faults.Restart();
      const std::string where = std::string(keep_some ? "some unsynced bytes kept" : "unsynced bytes lost") +
                                (cut_during ? ", power cut before step " + std::to_string(step)
                                            : ", power cut after the work");
      check(where, returned);
      // The sweep of a mode ends at the first step the work never reached.
      if (!cut_during) break;
      if (step == kMaxSteps) {
        ADD_FAILURE() << "power still cut during the work at step " << step;
        break;
      }
    }
  }
}

}  // namespace vek::testing
