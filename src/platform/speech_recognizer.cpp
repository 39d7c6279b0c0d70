/*
 * Runs the shared set-up of a speech recogniser and scripts a fake one for tests. The fake notes
 * requests, answers them from its public flags and emits the signals a platform would send.
 */
#include "speech_recognizer.h"

namespace tovana {

QCoro::Task<bool> SpeechRecognizer::initialize()
{
    QPointer<SpeechRecognizer> self(this);
    if (_available)
        co_return true;
    const bool ready = co_await doInitialize();
    // The object may be destroyed while doInitialize is suspended, so the result is returned
    // without touching members.
    if (!self)
        co_return ready;
    // Overlapping calls can both run doInitialize; a late failure must not undo an earlier
    // success.
    _available = _available || ready;
    co_return _available;
}

QCoro::Task<bool> FakeSpeechRecognizer::doInitialize()
{
    ++initializeCalls;
    co_return initializeSucceeds;
}

QCoro::Task<bool> FakeSpeechRecognizer::listen(SpeechListenOptions options)
{
    // Recorded before the checks, so refused requests can be inspected too.
    listens.append(options);
    if (!isAvailable() || !listenSucceeds)
        co_return false;
    _listening = true;
    Q_EMIT statusChanged(QStringLiteral("listening"));
    co_return true;
}

QCoro::Task<> FakeSpeechRecognizer::stop()
{
    ++stopCalls;
    if (_listening) {
        _listening = false;
        Q_EMIT statusChanged(QStringLiteral("notListening"));
    }
    co_return;
}

QCoro::Task<bool> FakeSpeechRecognizer::requestMicrophonePermission()
{
    ++permissionRequests;
    co_return microphoneGranted;
}

QCoro::Task<bool> FakeSpeechRecognizer::requestSpeechPermission()
{
    ++permissionRequests;
    co_return speechGranted;
}

void FakeSpeechRecognizer::say(const QString &words, bool isFinal)
{
    Q_EMIT result(words, isFinal);
}

void FakeSpeechRecognizer::endByItself()
{
    _listening = false;
    Q_EMIT statusChanged(QStringLiteral("done"));
}

} // namespace tovana
