// Where a test program finds the source tree's files (samples/, its own
// tests/<folder>/data/). The build gives only the test environment the
// tree's absolute root; the test sources name their folders relative to it,
// so the same test source compiles to the same object in every checkout and
// a shared compiler cache serves them all.
#pragma once

#include <string>
#include <string_view>

namespace enginetest {
// The root of the source tree joined with Relative ("" gives the root).
std::string SourcePath(std::string_view relative);
}  // namespace enginetest

#define ENGINE_SOURCE_DIR (::enginetest::SourcePath(""))
// ENGINE_TEST_DATA_DIR: the test program's data folder relative to the root,
// set by the build for each test program.
#define ENGINE_TEST_DATA (::enginetest::SourcePath(ENGINE_TEST_DATA_DIR))
