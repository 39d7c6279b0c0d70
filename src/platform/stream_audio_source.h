#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovana {

// What an in-memory audio source answers to the player's request for a range
// of its bytes.
struct StreamAudioResponse
{
    bool rangeRequestSupported = true;
    qint64 sourceLength = 0;
    qint64 contentLength = 0;
    qint64 offset = 0;
    QString contentType;
    QByteArray bytes;
};

// Audio the player reads from memory instead of a file or an address. Each
// source carries a fresh UUID v4 as its identifier.
class StreamAudioSource
{
public:
    StreamAudioSource();
    virtual ~StreamAudioSource() = default;

    [[nodiscard]] QString id() const { return _id; }

    // A missing start means 0, a missing end the total length.
    [[nodiscard]] virtual StreamAudioResponse request(std::optional<qint64> start = std::nullopt,
                                                      std::optional<qint64> end = std::nullopt) const = 0;

    // Every byte of the source, as the player loads it.
    [[nodiscard]] QByteArray readAll() const { return request().bytes; }

private:
    QString _id;
};

} // namespace tovana
