// Qt Quick headers plus Qt Test, shared by every test program.
#pragma once

#include "quick_headers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
