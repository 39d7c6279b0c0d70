#pragma once

// How a test program finds the test named on its command line (see
// test_main.h). Kept free of Qt so that the programs' mains compile in a blink.

#include <cstddef>

namespace tovana::test {

using TestMain = int (*)(int argc, char *argv[]);

// Records the main of the test in `sourceFile` (its __FILE__).
bool registerTestMain(const char *sourceFile, TestMain main);

// One test of a program: its name on the command line and in ctest, and the
// source file whose main runs it.
struct ProgramTest
{
    const char *name;
    const char *sourceFile;
};

// A program's main: `program NAME [Qt Test arguments]` runs the test NAME as
// its own program would have, named tst_NAME; without a name it lists them.
int runProgramTest(const ProgramTest *tests, std::size_t count, int argc, char *argv[]);

} // namespace tovana::test
