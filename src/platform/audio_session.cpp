#include "audio_session.h"

namespace tovana {

namespace {
std::shared_ptr<AudioSession> &installedSession()
{
    static std::shared_ptr<AudioSession> session = std::make_shared<DesktopAudioSession>();
    return session;
}
} // namespace

AudioSession &AudioSession::instance()
{
    return *installedSession();
}

void AudioSession::setInstance(std::shared_ptr<AudioSession> session)
{
    installedSession() = session ? std::move(session) : std::make_shared<DesktopAudioSession>();
}

} // namespace tovana
