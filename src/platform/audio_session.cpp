/*
 * Hands out the session held by ServiceParts, a DesktopAudioSession that does nothing unless
 * setInstance has installed another.
 */
#include "audio_session.h"

#include "service_parts.h"

namespace tovana {

AudioSession &AudioSession::instance()
{
    return ServiceParts::current().get<AudioSession>([] { return std::make_shared<DesktopAudioSession>(); });
}

void AudioSession::setInstance(std::shared_ptr<AudioSession> session)
{
    ServiceParts::current().set<AudioSession>(std::move(session));
}

} // namespace tovana
