#pragma once

// The test programs hold the tests of one folder each, with one entry per
// test on the command line (see tovana_add_test in cmake/TovanaModule.cmake).
// Every Qt Test main macro (QTEST_MAIN, QTEST_GUILESS_MAIN,
// QTEST_APPLESS_MAIN) expands through QTEST_MAIN_WRAPPER: here it defines the
// same main under a file-local name and registers it under its source file,
// so a test file reads exactly as it would in a program of its own. Every
// test source sees this header first (it is part of the tests' precompiled
// headers, or included on the command line).

#include "test_program.h"

#include <QTest>

#ifndef QTEST_MAIN_WRAPPER
#error "Qt Test no longer defines QTEST_MAIN_WRAPPER: tests/support/test_main.h needs another way in"
#endif
#undef QTEST_MAIN_WRAPPER
// Test sources are compiled in batches (one translation unit may hold several
// of them), so each main's names carry a number of their own.
#define QTEST_MAIN_WRAPPER(TestObject, ...) TOVANA_TEST_MAIN_NUMBERED(__COUNTER__, TestObject, __VA_ARGS__)
#define TOVANA_TEST_MAIN_NUMBERED(number, TestObject, ...) TOVANA_TEST_MAIN_AS(number, TestObject, __VA_ARGS__)
#define TOVANA_TEST_MAIN_AS(number, TestObject, ...)                                                                   \
    static int tovanaTestMain##number(int argc, char *argv[])                                                          \
    {                                                                                                                  \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        __VA_ARGS__                                                                                                    \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }                                                                                                                  \
    [[maybe_unused]] static const bool tovanaTestMainRegistered##number = ::tovana::test::registerTestMain(            \
        __FILE__, &tovanaTestMain##number);
