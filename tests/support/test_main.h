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

// QtTest's waits (QTRY_VERIFY, QTRY_COMPARE …) give up after 5 s of real
// time. Under load (a two-core CI runner with every test program at once,
// or the suite beside scripts/stress-suite) a page's first load or a
// loopback answer can take longer than that. Each wait ends as soon as its
// condition holds, so a longer bound costs a passing test nothing; it only
// makes a failure slower to report. A wait that states its own bound
// (QTRY_VERIFY_WITH_TIMEOUT …) keeps it.
namespace tovana::test {
inline constexpr int kWaitLimitMs = 20'000;
} // namespace tovana::test
// A declaration rather than a bare number: a precompiled header that differs
// only in its macros can be taken from the compiler cache unchanged.
#define TOVANA_TEST_WAIT_MS ::tovana::test::kWaitLimitMs
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, TOVANA_TEST_WAIT_MS)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, TOVANA_TEST_WAIT_MS)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, TOVANA_TEST_WAIT_MS)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, TOVANA_TEST_WAIT_MS)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, TOVANA_TEST_WAIT_MS)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, TOVANA_TEST_WAIT_MS)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, TOVANA_TEST_WAIT_MS)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, TOVANA_TEST_WAIT_MS)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, TOVANA_TEST_WAIT_MS)
