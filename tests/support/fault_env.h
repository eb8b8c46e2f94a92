#pragma once

// A fault-injecting host for tests: wraps a real Env (usually a TestEnv) and its open
// files, counts every file operation, and fails a chosen call the way the operating
// system would (an errno turned into the error the real host throws), once or from then
// on; cuts a write short; runs a hook before each step (to change files or end the
// process there); cuts the power at a step (tests/support/power_loss.h says what the
// disk then keeps); and can read the real clock for tests that run processes side by
// side.
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"
#include "tests/support/power_loss.h"

namespace vek::testing {

// The file operations the host counts and can fail, the calls on open files included.
enum class Op {
  kStat,
  kRename,
  kDelete,
  kListFiles,
  kListedName,
  kCreateFolders,
  kOpenForReading,
  kOpenForAppending,
  kOpenEmpty,
  kCreateExclusive,
  kOpenForUpdate,
  kLockFile,
  kLockExistingFile,
  kTryLockFile,
  kReadAll,    // ReadableFile::ReadAll
  kReadSome,   // ReadableFile::ReadSome
  kWrite,      // AppendableFile::WriteSome (one write of an Append)
  kCutBack,    // AppendableFile::CutBack
  kSync,       // AppendableFile::Sync
  kReadAt,     // UpdatableFile and LockedFile
  kWriteAt,    // UpdatableFile and LockedFile
  kFileStatus,  // LockedFile::Status
  kSyncFile,
  kSyncFolder,
  kSyncEverything
};
const char* OpName(Op op);

// What every file operation throws once the power is off: the machine has stopped, and
// whatever the program does on its way out reaches no disk.
class PowerFailure : public VekError {
 public:
  PowerFailure() : VekError(ErrorKind::kIoError, "", "the power failed") {}
};

class FaultEnv : public EnvWrapper {
 public:
  explicit FaultEnv(Env& target) : EnvWrapper(target) {}
  explicit FaultEnv(EnvWrapper& target) : EnvWrapper(target) {}

  // Fails the `nth` call of `op` counted from now (1 = the next one) with `error`; with
  // `from_then_on`, every later call of it fails too.
  void FailCall(Op op, int nth, int error = EIO, bool from_then_on = false);
  // The same for the `nth` file operation of any kind.
  void FailStep(int nth, int error = EIO, bool from_then_on = false);
  // The `nth` write from now (an Append's piece or a WriteAt) puts only the first `keep`
  // bytes of its data; the next write then fails with `error` (a disk that filled up
  // midway). A WriteAt cut short fails at once, after its first bytes.
  void CutWriteShort(int nth, size_t keep, int error = ENOSPC);
  void ClearFaults();
  // Has a fault been injected since the last ClearFaults?
  bool fired() const { return fired_; }
  // Faults injected since construction, ClearFaults or not.
  int injected() const { return injected_; }

  // ----- power failure -----
  // Starts recording what a power failure would take back from the files under the
  // host folder `root`; what is there now counts as on the disk.
  void RecordForPowerLoss(const std::string& root);
  // Cuts the power just before the `nth` file operation from now: it and every later
  // one throw PowerFailure. With `random`, the disk also kept a random part of each
  // file's unsynced bytes.
  void PowerOffAtStep(int nth, std::mt19937* random = nullptr);
  // Cuts the power now, between two operations.
  void PowerOffNow(std::mt19937* random = nullptr);
  // Has the power been cut since the last restart?
  bool powered_off() const { return powered_off_; }
  // Starts the machine again: the files hold what the disk kept, and a new boot begins.
  void Restart();

  int Calls(Op op) const;
  // File operations of every kind since construction or ResetCounts.
  int steps() const { return steps_; }
  void ResetCounts();

  // Runs before every file operation is counted against the faults; `path` is the
  // operation's system path ("" for calls on open files).
  std::function<void(Op op, const std::string& path)> before_step;
  // Reads and sleeps by the real clock instead of the wrapped host's.
  bool real_clock = false;
  // Seconds slept through this host, and a hook run after each sleep with that total
  // (another process acting while this one waits).
  double slept_seconds = 0;
  std::function<void(double slept_seconds)> after_sleep;

  // Counts a step and returns the errno of the fault it meets, or 0. For the open files.
  int Step(Op op, const std::string& path);
  // Tells the power-loss record that the file at host path `host` was synced. For the
  // open files.
  void NoteSynced(const std::string& host);
  // The next write's share under CutWriteShort: false when it is to fail outright.
  bool ShortWrite(size_t size, size_t& keep, int& error);

  FileStatus Stat(const std::string& p) override;
  int64_t FileLength(const std::string& p) override;  // counted as a Stat
  void RenameFile(const std::string& f, const std::string& t) override;
  void DeleteFile(const std::string& p) override;
  std::vector<std::string> ListFiles(const std::string& p) override;
  std::string ListedName(const std::string& p) override;
  void CreateFolders(const std::string& p) override;
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& p) override;
  std::unique_ptr<AppendableFile> OpenForAppending(const std::string& p) override;
  std::unique_ptr<AppendableFile> OpenEmpty(const std::string& p) override;
  std::unique_ptr<AppendableFile> CreateExclusive(const std::string& p) override;
  std::unique_ptr<AppendableFile> CreateExclusiveLike(const std::string& p, const std::string& m) override;
  // Counted and failed as a CreateExclusive.
  std::unique_ptr<LockedFile> CreateExclusiveLocked(const std::string& p, const std::string& m) override;
  std::unique_ptr<UpdatableFile> OpenForUpdate(const std::string& p) override;
  std::unique_ptr<FileLock> LockFile(const std::string& p) override;
  std::unique_ptr<LockedFile> LockExistingFile(const std::string& p) override;
  std::unique_ptr<FileLock> TryLockFile(const std::string& p) override;
  void SyncFile(const std::string& p) override;
  void SyncFolderOf(const std::string& p) override;
  void SyncEverything() override;
  // The wrapped host's, with the number of restarts since.
  std::string BootIdentity() override;
  LocalDateTime Now() override;
  float Timer() override;
  int64_t SteadyNanoseconds() override;
  void SleepMilliseconds(int ms) override;

 private:
  struct Fault {
    bool any_op = false;
    Op op = Op::kStat;
    int nth = 0;
    int seen = 0;
    int error = EIO;
    bool from_then_on = false;
  };
  // Throws the error the real host would throw for `error` at `path`.
  [[noreturn]] void Throw(int error, Op op, const std::string& path);
  void Check(Op op, const std::string& path);

  void BeforeUnlink(const std::string& p);

  std::unique_ptr<PowerLossModel> power_;
  int power_off_at_ = 0;  // the step the power goes at (0: none set)
  std::mt19937* power_random_ = nullptr;
  bool powered_off_ = false;
  int restarts_ = 0;
  std::vector<Fault> faults_;
  std::map<Op, int> calls_;
  int steps_ = 0;
  bool fired_ = false;
  int injected_ = 0;
  int short_nth_ = 0;
  int writes_seen_ = 0;
  size_t short_keep_ = 0;
  int short_error_ = 0;
  bool fail_next_write_ = false;
};

// Runs a write under every fault of a sweep in turn: the 1st, 2nd, ... file operation
// failing, then the 1st, 2nd, ... write cut short at a few lengths, each series until a
// run meets no fault. `once` puts the files back as they were before the write, calls
// `arm` (which sets the fault) and runs the write and its checks; `where` names the
// fault for messages.
using SweptRun = std::function<void(const std::string& where, const std::function<void()>& arm)>;
void SweepFaults(FaultEnv& faults, const std::string& label, const SweptRun& once);

// Runs `work` with the power cut before its 1st, 2nd, ... file operation in turn, and
// once after it has ended, in two variants: every unsynced byte lost, and a random part
// of them kept. Before each run `prepare` sets up the files, which then count as on the
// disk; after each restart `check` learns where the power went and whether `work` had
// returned before (so that the success it reports must hold).
using PowerLossCheck = std::function<void(const std::string& where, bool returned)>;
void SweepPowerLoss(FaultEnv& faults, const std::string& root, const std::function<void()>& prepare,
                    const std::function<void()>& work, const PowerLossCheck& check);

// Runs a write under a fault; whether it reported a failure (a VekError). Any other
// exception goes on to the test.
bool ReportsFailure(const std::function<void()>& write);

}  // namespace vek::testing
