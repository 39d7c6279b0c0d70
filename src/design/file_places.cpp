#include "file_places.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace tovana {

QString FilePlaces::folderPath(Kind kind)
{
    const QString home = QDir::homePath();
    QStandardPaths::StandardLocation location = QStandardPaths::HomeLocation;
    switch (kind) {
    case Kind::Pictures:
        location = QStandardPaths::PicturesLocation;
        break;
    case Kind::Documents:
        location = QStandardPaths::DocumentsLocation;
        break;
    case Kind::Home:
        return home;
    }
    const QString path = QStandardPaths::writableLocation(location);
    // Without a configured folder the system answers home itself; a
    // configured one that was never made is not opened either.
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : home;
}

QUrl FilePlaces::folderFor(int kind) const
{
    const auto known = std::clamp(kind, int(Kind::Pictures), int(Kind::Home));
    return QUrl::fromLocalFile(folderPath(Kind(known)));
}

} // namespace tovana
