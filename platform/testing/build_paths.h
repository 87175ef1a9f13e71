#pragma once

// Folders and programs of the build that made this binary. CMake generates
// their definitions per binary (zelvo_test_paths), so absolute paths never
// reach the compile flags of the test sources themselves.
namespace platform::testing {

const char* testOutputDir();     // the binary's build folder: screenshots and other output go here
const char* testSourceDir();     // the source folder whose CMakeLists.txt declares the binary
const char* projectSourceDir();  // the root of the source tree
const char* zelvoBinary();       // the device executable (only binaries that run it)
const char* exitProbe();         // the helper program a test runs (only where one is declared)

}  // namespace platform::testing
