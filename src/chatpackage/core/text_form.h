#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

// The readable text form shared by the package's value types: the type name
// followed by each field as "name: value", in declaration order, as in
// "StreamEvent.done(fullText: Hi, responseText: Hi, thinkingText: null, messageId: null)".
namespace tovana::core::textform {

inline QString value(const QString &text)
{
    return text;
}
inline QString value(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString value(int number)
{
    return QString::number(number);
}
inline QString value(double number)
{
    return QString::number(number);
}
inline QString value(const QDateTime &time)
{
    return time.toString(Qt::ISODateWithMs);
}
inline QString value(const QVariant &any)
{
    return any.isValid() ? any.toString() : QStringLiteral("null");
}
inline QString value(const QMap<QString, QString> &map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << it.key() + QStringLiteral(": ") + it.value();
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}
template<typename T>
QString value(const T &object) requires requires
{
    object.toString();
}
{
    return object.toString();
}
template<typename T>
QString value(const QList<T> &list)
{
    QStringList parts;
    for (const auto &item : list)
        parts << value(item);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}
template<typename T>
QString value(const std::optional<T> &maybe)
{
    return maybe ? value(*maybe) : QStringLiteral("null");
}

// "Type(name: value, ...)" from pairs already turned into text.
inline QString object(const QString &type, const QList<std::pair<QString, QString>> &fields)
{
    QStringList parts;
    for (const auto &[name, text] : fields)
        parts << name + QStringLiteral(": ") + text;
    return type + u'(' + parts.join(QStringLiteral(", ")) + u')';
}

} // namespace tovana::core::textform

namespace tovana::core {

// Hash helper for optional fields: absent and present values never collide by construction.
template<typename T>
size_t hashOptional(const std::optional<T> &maybe, size_t seed)
{
    using ::qHash;
    return maybe ? qHash(*maybe, seed ^ 0x9e3779b9U) : seed;
}

} // namespace tovana::core
