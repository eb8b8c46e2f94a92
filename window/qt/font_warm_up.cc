#include "window/qt/font_warm_up.h"

#ifdef VEK_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace vek::window::qt {

// Qt reads the system's font configuration through fontconfig when it first needs a
// font; that reading is thread-safe and its result is shared by the whole process. Where
// the toolkit does not use fontconfig there is nothing to prepare.
FontWarmUp::FontWarmUp() {
#ifdef VEK_HAVE_FONTCONFIG
  thread_ = std::thread([] { FcInit(); });
#endif
}

FontWarmUp::~FontWarmUp() { Wait(); }

void FontWarmUp::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace vek::window::qt
