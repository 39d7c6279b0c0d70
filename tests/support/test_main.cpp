/*
 * Lets one program hold many Qt tests and run the one named on its command line. Static
 * initialisers first register each test's main under its source file's base name. runProgramTest
 * then looks the name up in the program's table, goes from the table's source file to the
 * registered main, and calls it with rebuilt arguments. Usage and lookup errors return 2.
 */
#include "test_program.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tovana::test {

namespace {

std::string baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Filled by the tests' static initialisers, before main.
std::map<std::string, TestMain> &registeredMains()
{
    // Built on first call, so the map exists whichever source file's static initialiser registers
    // first.
    static std::map<std::string, TestMain> mains;
    return mains;
}

void listTests(const char *program, const ProgramTest *tests, std::size_t count)
{
    std::fprintf(stderr, "usage: %s TEST [Qt Test arguments]\ntests:\n", program);
    for (std::size_t i = 0; i < count; ++i) {
        std::fprintf(stderr, "  %s\n", tests[i].name);
    }
}

} // namespace

bool registerTestMain(const char *sourceFile, TestMain main)
{
    // Directories are dropped, so the table and __FILE__ may spell the path differently. Base
    // names must be unique within a program: a second registration replaces the first.
    registeredMains()[baseName(sourceFile)] = main;
    return true;
}

int runProgramTest(const ProgramTest *tests, std::size_t count, int argc, char *argv[])
{
    if (argc < 2 || argv[1][0] == '-') {
        listTests(argv[0], tests, count);
        return 2;
    }
    const ProgramTest *test = nullptr;
    for (std::size_t i = 0; i < count && !test; ++i) {
        if (std::strcmp(tests[i].name, argv[1]) == 0) {
            test = &tests[i];
        }
    }
    if (!test) {
        std::fprintf(stderr, "%s: no test named %s\n", argv[0], argv[1]);
        listTests(argv[0], tests, count);
        return 2;
    }
    const auto found = registeredMains().find(baseName(test->sourceFile));
    if (found == registeredMains().end()) {
        std::fprintf(stderr, "%s: %s has no QTEST_MAIN\n", argv[0], test->sourceFile);
        return 2;
    }
    // The test runs under the name its own program had: the application name,
    // and with it its settings and data folders, stay what they were.
    const std::string program = argv[0];
    const auto slash = program.rfind('/');
    // Static, like kept below, because Qt needs argv to stay valid as long as the application
    // object.
    static std::string ownName;
    ownName = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "tst_" + test->name;
    std::vector<char *> arguments;
    arguments.push_back(ownName.data());
    for (int i = 2; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    static std::vector<char *> kept;
    kept = std::move(arguments);
    // For "dir/prog foo -v2" argc is 3; the test gets 2 arguments, "dir/tst_foo" and "-v2", then
    // the null terminator.
    return found->second(argc - 1, kept.data());
}

} // namespace tovana::test
