#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// Lets the QML components ask for a haptic impact.
class HapticsBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Haptics)
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE void light();
    Q_INVOKABLE void medium();
    Q_INVOKABLE void heavy();
};

} // namespace tovana
