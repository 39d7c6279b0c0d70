#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tovana {

// A compact JSON object whose members keep the order given (QJsonObject
// sorts its keys), for bodies whose key order is part of what the backend
// is sent.
//
// QJsonValue keeps no difference between 7 and 7.0. Members named in
// realNumberKeys are real numbers: a whole one keeps its fraction ("7.0"),
// for formats whose readers tell the two apart.
[[nodiscard]] QByteArray orderedJsonObject(const QList<QPair<QString, QJsonValue>> &members,
                                           const QStringList &realNumberKeys = {});

} // namespace tovana
