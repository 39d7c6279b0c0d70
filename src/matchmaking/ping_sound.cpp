/*
 * Computes a short chime sample by sample, wraps it in a WAV header and serves byte ranges of the
 * result. The constructor renders the sound once into memory. Requests then only copy slices of
 * those bytes, so they neither synthesise again nor change any state.
 */
#include "ping_sound.h"

#include <QtEndian>

#include <cmath>

namespace tovana {

namespace {

// WAV numbers are little-endian whatever the machine's own byte order.
void appendLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void appendLe16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace

QByteArray PingSound::wav()
{
    constexpr int kRate = 22050;
    constexpr double kSeconds = 0.35;
    // 22050 * 0.35 is cut to 7717 samples, or 15434 bytes of data.
    constexpr int kSamples = int(kRate * kSeconds);
    QByteArray pcm;
    pcm.reserve(kSamples * 2);
    for (int i = 0; i < kSamples; ++i) {
        const double t = double(i) / kRate;
        // Two notes a fifth apart, the second entering after 80 ms, both fading out.
        const double first = std::sin(2 * M_PI * 880.0 * t) * std::exp(-t * 9.0);
        const double second = t > 0.08 ? std::sin(2 * M_PI * 1318.5 * t) * std::exp(-(t - 0.08) * 8.0) : 0.0;
        // The volume rises over the first 5 ms, which avoids a click at the start.
        const double attack = std::min(1.0, t / 0.005);
        // The peak stays below 0.8 * 0.6 of full scale, so the cast cannot overflow.
        const auto sample = qint16(std::lround(attack * (0.45 * first + 0.35 * second) * 32767 * 0.6));
        appendLe16(pcm, quint16(sample));
    }
    QByteArray out("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 36 + 15434 = 15470.
    appendLe32(out, quint32(36 + pcm.size()));
    out.append("WAVEfmt ");
    appendLe32(out, 16);
    appendLe16(out, 1); // PCM
    appendLe16(out, 1); // mono
    appendLe32(out, kRate);
    appendLe32(out, kRate * 2);
    appendLe16(out, 2);
    appendLe16(out, 16);
    out.append("data");
    appendLe32(out, quint32(pcm.size()));
    out.append(pcm);
    return out;
}

PingSound::PingSound()
    : _bytes(wav())
{
}

StreamAudioResponse PingSound::request(std::optional<qint64> start, std::optional<qint64> end) const
{
    const qint64 from = std::clamp<qint64>(start.value_or(0), 0, _bytes.size());
    // The end is exclusive and never before the start: 100 to 50 gives an empty slice.
    const qint64 to = std::clamp<qint64>(end.value_or(_bytes.size()), from, _bytes.size());
    StreamAudioResponse response;
    response.sourceLength = _bytes.size();
    response.contentLength = to - from;
    response.offset = from;
    response.contentType = QStringLiteral("audio/wav");
    response.bytes = _bytes.mid(from, to - from);
    return response;
}

} // namespace tovana
