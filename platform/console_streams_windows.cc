#include "platform/console_streams_windows.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <streambuf>

#include "platform/console_text.h"
#include "platform/windows1252.h"

namespace vek {
namespace {

// Unbuffered: each write reaches the console at once, as on an unredirected POSIX
// terminal's standard error, and nothing is left to flush when the program ends.
class ConsoleBuffer : public std::streambuf {
 public:
  ConsoleBuffer(HANDLE console, bool utf8) : console_(console), decoder_(utf8) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return Write(&byte, 1) ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* data, std::streamsize size) override {
    return Write(data, static_cast<size_t>(size)) ? size : 0;
  }

 private:
  bool Write(const char* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::u16string text = decoder_.Decode(std::string_view(data, size));
    size_t done = 0;
    while (done < text.size()) {
      // The console takes a bounded amount per call; a pair of surrogates stays together.
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
      if (chunk > 1 && done + chunk < text.size() && text[done + chunk - 1] >= 0xD800 &&
          text[done + chunk - 1] <= 0xDBFF) {
        --chunk;
      }
      DWORD written = 0;
      if (!::WriteConsoleW(console_, reinterpret_cast<const wchar_t*>(text.data() + done), chunk, &written,
                           nullptr) ||
          written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  HANDLE console_;
  std::mutex mutex_;
  ConsoleTextDecoder decoder_;
};

// The console buffer for a standard handle that is a console, or null.
ConsoleBuffer* ConsoleBufferFor(DWORD which, bool utf8) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
  // Never freed: the streams are flushed at exit, after the static objects of this file
  // may be gone.
  return new ConsoleBuffer(handle, utf8);
}

}  // namespace

void ShowStandardStreamsAsCharacters() {
  const bool utf8 = LocaleUsesUtf8();
  if (ConsoleBuffer* output = ConsoleBufferFor(STD_OUTPUT_HANDLE, utf8)) std::cout.rdbuf(output);
  if (ConsoleBuffer* error = ConsoleBufferFor(STD_ERROR_HANDLE, utf8)) {
    std::cerr.rdbuf(error);
    std::clog.rdbuf(error);
  }
}

}  // namespace vek
