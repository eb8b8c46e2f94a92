#pragma once

// Standard output and standard error that are console windows get their text through
// WriteConsoleW, as the characters the program's bytes stand for; redirected to a file
// or a pipe, they keep carrying the bytes unchanged. Called once, before main runs.
namespace vek {

void ShowStandardStreamsAsCharacters();

}  // namespace vek
