/*
 * Gives each audio source its random identifier, without braces, at construction.
 */
#include "stream_audio_source.h"

#include <QUuid>

namespace tovana {

StreamAudioSource::StreamAudioSource()
    : _id(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

} // namespace tovana
