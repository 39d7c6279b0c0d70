// The speech service's answer as the text-to-speech client reads it: audio
// in Base64 next to per-character times. The server answers every request
// with status 200 and the input as its JSON body.
#include "fuzz_support.h"

#include "platform/audio_player.h"
#include "platform/fake_audio_player.h"
#include "platform/secure_store.h"
#include "task_probe.h"
#include "voice/speech_service_config.h"
#include "voice/tts_service.h"

namespace {

using namespace tovana;

fuzz::CannedHttpServer &server()
{
    static auto *instance = [] {
        auto *canned = new fuzz::CannedHttpServer;
        SpeechServiceConfig::setTextToSpeechOriginForTesting(canned->origin());
        AudioPlayer::setFactory([] { return std::make_unique<FakeAudioPlayer>(); });
        test::TaskProbe<void> key(SecureStore::instance().write(
            QString::fromLatin1(SpeechServiceConfig::kTextToSpeechKeyEntry), QStringLiteral("sk_fuzz")));
        fuzz::runUntil([&] { return key.done(); });
        return canned;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray body = fuzz::bytesOf(data, size);
    server().setResponse("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    TTSService::resetClassStateForTesting();
    {
        TTSService tts;
        const int served = server().served();
        test::TaskProbe<void> speak(tts.speak(QStringLiteral("Hello there, friend.")));
        fuzz::runUntil([&] { return speak.done() || server().served() > served; }, 2000);
        // Past the request gap and the time-outs, in steps that let the reply land.
        for (int step = 0; step < 40 && !speak.done(); ++step) {
            fuzz::processEventsFor(1);
            fuzz::clock().advance(500);
        }
        test::TaskProbe<void> stop(tts.dispose());
        fuzz::runUntil([&] { return stop.done(); }, 1000);
    }
    fuzz::clock().settle();
    return 0;
}
