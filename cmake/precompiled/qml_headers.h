// Core headers plus the QML engine, for libraries that register QML types.
#pragma once

#include "core_headers.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>
