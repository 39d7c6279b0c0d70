#pragma once

#include <QString>

namespace tovana {

class UuidGenerator
{
public:
    // A random UUID version 4 in canonical form: 36 lower-case characters, 8-4-4-4-12.
    [[nodiscard]] static QString generateV4();
};

} // namespace tovana
