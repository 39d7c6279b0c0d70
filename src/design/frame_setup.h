#pragma once

#include <QStringList>

namespace tovana {

// What the app frame needs before the first window: the font assets in the
// font database and the toast services listening for requests from C++.
class FrameSetup
{
public:
    // Safe to call more than once; returns the families that were registered.
    static QStringList initialize();
    static QStringList loadFonts();
};

} // namespace tovana
