// Qt Quick headers plus Qt Test, shared by every test program, and the
// tests' main macros (tests/support/test_main.h).
#pragma once

#include "quick_headers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "test_main.h"
