// The parts of the host layer that every host shares: which Env and which desktop hooks
// are installed.
#include "platform/env.h"

#include "platform/host_env.h"

namespace vek {
namespace {

Env*& Installed() {
  static Env* installed = nullptr;
  return installed;
}

DesktopHooks*& InstalledDesktop() {
  static DesktopHooks* installed = nullptr;
  return installed;
}

}  // namespace

Env& CurrentEnv() {
  Env* installed = Installed();
  return installed != nullptr ? *installed : HostEnv();
}

void SetCurrentEnv(Env* env) { Installed() = env; }

DesktopHooks& InstalledDesktopHooks() {
  DesktopHooks* installed = InstalledDesktop();
  return installed != nullptr ? *installed : HostDesktopHooks();
}

void SetDesktopHooks(DesktopHooks* hooks) { InstalledDesktop() = hooks; }

bool IsHiddenName(const std::string& name) {
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

}  // namespace vek
