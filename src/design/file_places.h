#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// Where a file dialog opens: in the folder that holds what it asks for,
// never in the program's working folder.
class FilePlaces : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum class Kind { Pictures, Documents, Home };
    Q_ENUM(Kind)

    using QObject::QObject;

    // The person's folder of that kind; home when the system has none or
    // it does not exist.
    [[nodiscard]] static QString folderPath(Kind kind);
    // The same for QML, which hands the kind in as a number.
    [[nodiscard]] Q_INVOKABLE QUrl folderFor(int kind) const;
};

} // namespace tovana
