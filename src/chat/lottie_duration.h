#pragma once

#include <QByteArray>

#include <stdexcept>

namespace tovana {

class LottieFormatException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The play time of a vector animation in the Lottie JSON format: the frames
// from the in point "ip" to the out point "op" at "fr" frames a second.
class LottieDuration
{
public:
    // Milliseconds, rounded to the nearest; throws LottieFormatException when
    // the document is no animation or its timing is unusable.
    [[nodiscard]] static qint64 parseMs(const QByteArray &json);
};

} // namespace tovana
