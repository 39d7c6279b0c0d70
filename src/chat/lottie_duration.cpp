/*
 * Computes how long a Lottie animation plays from three numbers at the root of its JSON. Each
 * check throws before the division is reached, so a returned value comes from finite input, a
 * positive frame rate and a forward range.
 */
#include "lottie_duration.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// An absent key yields an undefined value, which is no double either, so one test covers both a
// missing field and a wrong type.
double requireNumber(const QJsonObject &root, const QString &key)
{
    const QJsonValue value = root.value(key);
    if (!value.isDouble())
        throw LottieFormatException(u"\"%1\" is missing or not a number"_s.arg(key).toStdString());
    const double number = value.toDouble();
    if (!std::isfinite(number))
        throw LottieFormatException(u"\"%1\" is not finite"_s.arg(key).toStdString());
    return number;
}
} // namespace

qint64 LottieDuration::parseMs(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw LottieFormatException(u"not JSON: %1"_s.arg(error.errorString()).toStdString());
    if (!document.isObject())
        throw LottieFormatException("not a JSON object");
    const QJsonObject root = document.object();
    const double frameRate = requireNumber(root, u"fr"_s);
    const double inPoint = requireNumber(root, u"ip"_s);
    const double outPoint = requireNumber(root, u"op"_s);
    if (frameRate <= 0)
        throw LottieFormatException("frame rate is not positive");
    if (outPoint <= inPoint)
        throw LottieFormatException("out point is not after the in point");
    // With fr 60, ip 0 and op 100 this is 100 / 60 * 1000 = 1666.67, returned as 1667.
    return qint64(std::llround((outPoint - inPoint) / frameRate * 1000.0));
}

} // namespace tovana
