#include "uuid_generator.h"

#include <QUuid>

namespace tovana {

QString UuidGenerator::generateV4()
{
    // QUuid::createUuid() is random (version 4, variant 10) on every platform we build for.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace tovana
