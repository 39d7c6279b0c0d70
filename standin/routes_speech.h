#pragma once

#include "standin_backend.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tovana::standin {

// The two speech services the client talks to besides the backend: text to
// speech (a short real audio clip with per-character timing, or the raw clip
// when asked) and speech to text (scripted answers). Both want a key and
// refuse a request without one.
class SpeechArea : public RouteArea
{
public:
    explicit SpeechArea(StandinBackend &backend);

    // One part of a multipart form-data body.
    struct FormPart
    {
        QByteArray data;
        QString fileName;
        QByteArray contentType;
    };
    static QHash<QString, FormPart> parseMultipart(const Request &request);

    // A mono 16-bit WAV clip of a sine tone.
    static QByteArray sineClip(int durationMs, int sampleRate = 16000, double frequency = 440.0);

    // Text to speech: each character lasts this long; the clip is as long as
    // the text. rawAudio answers the clip itself instead of JSON.
    int msPerCharacter = 70;
    bool rawAudio = false;

    // Speech to text: answers used in order, then the default one. A
    // "response_format" of "json" gets only the "text" member.
    QList<QJsonObject> transcriptionAnswers;
    QJsonObject defaultTranscription;
    // The fields and file of the last transcription request.
    QHash<QString, FormPart> lastTranscription;

private:
    StandinBackend &_backend;
};

} // namespace tovana::standin
