/*
 * Answers text-to-speech and transcription calls with a generated tone and scripted text, so a
 * client gets well-formed replies without a speech engine. The constructor registers both
 * handlers, which read the public settings on each request, so a change between two requests
 * counts from the next one. A speech request turns its text length into a clip from sineClip plus
 * matching character times. A transcription request goes through parseMultipart, is kept for
 * inspection and takes the next scripted answer. The handlers capture the area's pointer, so the
 * area must outlive its routes.
 */
#include "routes_speech.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
// WAV numbers are little-endian whatever the host's byte order: 3200 is appended as the bytes 80
// 0C 00 00.
void putU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

Response refuse(const QString &detail)
{
    return Response::json(QJsonObject{{u"detail"_s, QJsonObject{{u"status"_s, detail}}}}, 401);
}
} // namespace

QByteArray SpeechArea::sineClip(int durationMs, int sampleRate, double frequency)
{
    // The product is taken in 64 bits because rate times milliseconds can exceed an int. 200 ms at
    // 16000 Hz gives 3200 samples.
    const auto samples = quint32(qint64(sampleRate) * durationMs / 1000);
    QByteArray wav;
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36, plus two
    // bytes a sample, so 3200 samples give 6436.
    putU32(wav, 36 + 2 * samples);
    wav.append("WAVEfmt ");
    putU32(wav, 16);
    putU16(wav, 1);
    putU16(wav, 1);
    putU32(wav, quint32(sampleRate));
    putU32(wav, quint32(sampleRate) * 2);
    putU16(wav, 2);
    putU16(wav, 16);
    wav.append("data");
    putU32(wav, 2 * samples);
    for (quint32 i = 0; i < samples; ++i) {
        // The peak is 0.3 of full scale, about 9830, so the rounded value fits a qint16; the cast
        // to quint16 keeps its bits for negative samples.
        const double value = 0.3 * 32767.0 * std::sin(2.0 * M_PI * frequency * double(i) / double(sampleRate));
        putU16(wav, quint16(qint16(std::lround(value))));
    }
    return wav;
}

QHash<QString, SpeechArea::FormPart> SpeechArea::parseMultipart(const Request &request)
{
    QHash<QString, FormPart> parts;
    const QByteArray contentType = request.header("content-type");
    const auto at = contentType.indexOf("boundary=");
    if (at < 0)
        return parts;
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    // In the body each boundary is preceded by two hyphens; two more after it mark the end of the
    // form.
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;
    qsizetype pos = body.indexOf(delimiter);
    static const QRegularExpression nameRe(u"name=\"([^\"]*)\""_s);
    static const QRegularExpression fileRe(u"filename=\"([^\"]*)\""_s);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF after the delimiter
        const auto next = body.indexOf(delimiter, pos);
        // A part counts only when another delimiter follows it, so a body cut off midway loses its
        // last part.
        if (next < 0)
            break;
        const QByteArray chunk = body.mid(pos, next - pos - 2); // without the CRLF before the delimiter
        const auto headerEnd = chunk.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            const QString headers = QString::fromUtf8(chunk.left(headerEnd));
            FormPart part;
            part.data = chunk.mid(headerEnd + 4);
            if (const auto m = fileRe.match(headers); m.hasMatch())
                part.fileName = m.captured(1);
            for (const auto &line : headers.split(u"\r\n"_s)) {
                if (line.startsWith(u"content-type:"_s, Qt::CaseInsensitive))
                    part.contentType = line.mid(13).trimmed().toUtf8();
            }
            // The name= after "form-data;" (not the filename=).
            auto it = nameRe.globalMatch(headers);
            // The pattern also matches inside filename="...", where the character before the match
            // is an 'e'; that match is passed over. A part without a name is dropped, and a
            // repeated name keeps the later part.
            while (it.hasNext()) {
                const auto m = it.next();
                if (m.capturedStart() == 0 || headers.at(m.capturedStart() - 1) != u'e') {
                    parts.insert(m.captured(1), part);
                    break;
                }
            }
        }
        pos = next;
    }
    return parts;
}

SpeechArea::SpeechArea(StandinBackend &backend)
    : _backend(backend)
{
    defaultTranscription = QJsonObject{
        {u"text"_s, u"Hello from the stand-in transcription."_s},
        {u"segments"_s, QJsonArray{QJsonObject{{u"text"_s, u"Hello from the stand-in transcription."_s},
                                               {u"avg_logprob"_s, -0.2},
                                               {u"no_speech_prob"_s, 0.01}}}},
    };

    _backend.http().route("POST", u"/v1/text-to-speech/{voice}/with-timestamps"_s, [this](const Request &r) {
        if (r.header("xi-api-key").isEmpty())
            return refuse(u"invalid_api_key"_s);
        const QJsonObject body = r.jsonBody();
        const QString text = body.value(u"text"_s).toString();
        if (text.isEmpty())
            return Response::error(400, u"text is required"_s);
        // Short texts still get 200 ms of sound: at 70 ms a character, 2 characters would give 140
        // and become 200, while 5 give 350.
        const int durationMs = std::max(200, int(text.size()) * msPerCharacter);
        const QByteArray clip = sineClip(durationMs);
        if (rawAudio)
            return Response::text(clip, 200, "audio/mpeg");

        QJsonArray characters, starts, ends;
        for (qsizetype i = 0; i < text.size(); ++i) {
            characters.append(QString(text.at(i)));
            // Each character starts where the one before it ends: at 70 ms, the second runs from
            // 0.07 to 0.14 seconds.
            starts.append(double(i * msPerCharacter) / 1000.0);
            ends.append(double((i + 1) * msPerCharacter) / 1000.0);
        }
        const QJsonObject alignment{{u"characters"_s, characters},
                                    {u"character_start_times_seconds"_s, starts},
                                    {u"character_end_times_seconds"_s, ends}};
        return Response::json(QJsonObject{{u"audio_base64"_s, QString::fromLatin1(clip.toBase64())},
                                          {u"alignment"_s, alignment},
                                          {u"normalized_alignment"_s, alignment}});
    });

    _backend.http().route("POST", u"/openai/v1/audio/transcriptions"_s, [this](const Request &r) {
        const QByteArray authorization = r.header("authorization");
        if (!authorization.startsWith("Bearer ") || authorization.mid(7).trimmed().isEmpty())
            return refuse(u"invalid_api_key"_s);
        // Stored before the file check, so a request refused for lacking a file can be inspected
        // too.
        lastTranscription = parseMultipart(r);
        if (!lastTranscription.contains(u"file"_s) || lastTranscription.value(u"file"_s).data.isEmpty())
            return Response::json(QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"file is required"_s}}}}, 400);
        // Taken only after the checks, so a refused request does not use up a scripted answer.
        QJsonObject answer = transcriptionAnswers.isEmpty() ? defaultTranscription : transcriptionAnswers.takeFirst();
        if (lastTranscription.value(u"response_format"_s).data == "json")
            answer = QJsonObject{{u"text"_s, answer.value(u"text"_s)}};
        return Response::json(answer);
    });
}

} // namespace tovana::standin
