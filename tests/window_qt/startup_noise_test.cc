#include "window/qt/startup_noise.h"

#include <gtest/gtest.h>

namespace vek::window::qt {
namespace {

TEST(StartupNoiseTest, DropsOnlyQtsStartupRemarks) {
  const struct {
    QtMsgType type;
    const char* message;
    bool noise;
  } cases[] = {
      {QtWarningMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", true},
      {QtWarningMsg, "QStandardPaths: runtime directory '/run/user/0' is not owned by UID 0", true},
      {QtWarningMsg, "This plugin does not support propagateSizeHints()", true},
      {QtWarningMsg, "QPainter::begin: Paint device returned engine == 0", false},
      {QtCriticalMsg, "This plugin does not support propagateSizeHints()", false},
      {QtFatalMsg, "QStandardPaths: XDG_RUNTIME_DIR not set", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsStartupNoise(c.type, c.message), c.noise) << c.message;
}

}  // namespace
}  // namespace vek::window::qt
