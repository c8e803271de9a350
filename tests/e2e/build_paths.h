#pragma once

namespace quillbin::e2e {

// A program or folder of the build, from its path relative to the folder of
// the test program that is running (as the build gives it). The build's paths
// are relative so that compiling a test is the same in every checkout and the
// compiler cache can answer it.
const char* fromTestDir(const char* relative);

}  // namespace quillbin::e2e
