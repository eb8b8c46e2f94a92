#pragma once

namespace vek {

// The process-wide file numbers: opening takes the lowest number from 1 that no open
// file holds; closing frees it.
int AcquireFileNumber();
void ReleaseFileNumber(int number);
// The number the next open would take, without taking it.
int LowestFreeFileNumber();

}  // namespace vek
