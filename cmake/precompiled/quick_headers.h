// QML headers plus Qt Gui and Qt Quick, for libraries with views.
#pragma once

#include "qml_headers.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
