/*
 * Answers each request with the same 32-byte MPEG placeholder; the requested range is ignored, so
 * the offset stays 0 and both lengths stay 32.
 */
#include "empty_audio_source.h"

using namespace Qt::StringLiterals;

namespace tovana {

QByteArray EmptyAudioSource::bytes()
{
    // Zero-filled first, which supplies the padding.
    QByteArray data(32, '\0');
    data[0] = char(0xFF);
    data[1] = char(0xFB);
    data[2] = char(0x90);
    return data;
}

StreamAudioResponse EmptyAudioSource::request(std::optional<qint64>, std::optional<qint64>) const
{
    StreamAudioResponse response;
    response.rangeRequestSupported = true;
    response.sourceLength = 32;
    response.contentLength = 32;
    response.offset = 0;
    response.contentType = u"audio/mpeg"_s;
    response.bytes = bytes();
    return response;
}

} // namespace tovana
