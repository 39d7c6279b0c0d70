#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace tovana {

// A compact JSON object whose members keep the order given (QJsonObject
// sorts its keys), for bodies whose key order is part of what the backend
// is sent.
[[nodiscard]] QByteArray orderedJsonObject(const QList<QPair<QString, QJsonValue>> &members);

} // namespace tovana
