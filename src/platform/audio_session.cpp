#include "audio_session.h"

#include "installed_instance.h"

namespace tovana {

AudioSession &AudioSession::instance()
{
    return *installedInstance<AudioSession>([] { return std::make_shared<DesktopAudioSession>(); });
}

void AudioSession::setInstance(std::shared_ptr<AudioSession> session)
{
    installInstance(std::move(session));
}

} // namespace tovana
