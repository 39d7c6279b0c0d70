#pragma once

#include "char_alignment.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace tovana {

struct HttpResponse;

// What the text-to-speech service is sent and answers: the request's body in
// the service's key order, the answer's text in its own charset, and the
// per-character timing of a timed answer.
namespace TtsSpeechFormat {

// The text with the language's model and voice settings.
[[nodiscard]] QByteArray requestBody(const QString &text, const QVariantMap &params);
// The body as text: UTF-8 for JSON without a charset, the named charset when
// there is one, ISO-8859-1 otherwise.
[[nodiscard]] QString bodyText(const HttpResponse &response);
// The "normalized_alignment" object as timed characters, in milliseconds.
// Raises FormatException for missing or short lists, an entry of the wrong
// type or a time out of range.
[[nodiscard]] QList<CharAlignment> alignmentsOf(const QJsonObject &alignment);

} // namespace TtsSpeechFormat

} // namespace tovana
