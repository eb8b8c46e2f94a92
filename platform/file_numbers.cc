#include "platform/file_numbers.h"

#include <mutex>
#include <vector>

namespace vek {
namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

// in_use[i] says whether number i + 1 is held.
std::vector<bool>& InUse() {
  static std::vector<bool> in_use;
  return in_use;
}

size_t LowestFreeIndex(const std::vector<bool>& in_use) {
  size_t i = 0;
  while (i < in_use.size() && in_use[i]) ++i;
  return i;
}

}  // namespace

int AcquireFileNumber() {
  std::lock_guard<std::mutex> lock(Mutex());
  auto& in_use = InUse();
  const size_t index = LowestFreeIndex(in_use);
  if (index == in_use.size()) in_use.push_back(true);
  in_use[index] = true;
  return static_cast<int>(index) + 1;
}

void ReleaseFileNumber(int number) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto& in_use = InUse();
  if (number >= 1 && static_cast<size_t>(number) <= in_use.size()) in_use[number - 1] = false;
}

int LowestFreeFileNumber() {
  std::lock_guard<std::mutex> lock(Mutex());
  return static_cast<int>(LowestFreeIndex(InUse())) + 1;
}

}  // namespace vek
