/*
 * Records a voice note, uploads it and sends the resulting content as a message, which is then
 * appended to the thread. stopAndSend() and retry() both end in _send, with _sending keeping them
 * from overlapping and _unsent holding the recording until the backend accepts it. Waits are
 * followed by a check that the object still exists, and the closing of the conversation is handled
 * both in close() and in the steps that may finish after it.
 */
#include "dm_voice_note_sender.h"

#include "dm_thread.h"

#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "messages/dm_service.h"
#include "platform/detach.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

DmVoiceNoteSender::DmVoiceNoteSender(DmConversationContext &context, DmThread &thread, DmAudioService &audio,
                                     QObject *parent)
    : QObject(parent)
    , _ctx(context)
    , _thread(thread)
    , _audio(audio)
{
}

DmVoiceNoteSender::~DmVoiceNoteSender()
{
    close();
}

// Runs again from the destructor after an explicit close; the second pass finds no recording and
// no unsent note, so it does nothing.
void DmVoiceNoteSender::close()
{
    if (_recording) {
        _recording = false;
        // The service outlives the page: the recorder stops and the file goes.
        detach(_audio.cancelRecording(), lcDmConversation());
    }
    _dropUnsent();
}

QCoro::Task<> DmVoiceNoteSender::start()
{
    QPointer self(this);
    if (_recording)
        co_return;
    auto startCall = _audio.startRecording();
    const bool started = co_await std::move(startCall);
    if (!self)
        co_return;
    // close() may have run while the recorder was starting. It saw _recording still false and left
    // the recorder alone, so a late start has to be ended here or the microphone would stay in
    // use.
    if (!_ctx.open) {
        if (started)
            co_await _audio.cancelRecording();
        co_return;
    }
    if (!started) {
        Q_EMIT errorRaised(kCannotRecord);
        co_return;
    }
    _setRecording(true);
}

QCoro::Task<> DmVoiceNoteSender::cancel()
{
    QPointer self(this);
    if (!_recording)
        co_return;
    auto cancelCall = _audio.cancelRecording();
    co_await std::move(cancelCall);
    if (!self)
        co_return;
    _setRecording(false);
}

QCoro::Task<> DmVoiceNoteSender::stopAndSend()
{
    QPointer self(this);
    if (_sending || !_recording)
        co_return;
    // Set before the first wait, so a second press during the stop or the upload returns at the
    // guard above.
    _setSending(true);
    auto stopCall = _audio.stopRecording();
    const auto recording = co_await std::move(stopCall);
    if (!self)
        co_return;
    _setRecording(false);
    // No recording came out of the stop, so there is nothing to send, and an earlier unsent note
    // stays available to retry().
    if (!recording) {
        _setSending(false);
        co_return;
    }
    // A newer note replaces one that was never accepted.
    _dropUnsent();
    _unsent = *recording;
    co_await _send(*recording);
}

QCoro::Task<> DmVoiceNoteSender::retry()
{
    if (_sending || !_unsent)
        co_return;
    _setSending(true);
    co_await _send(*_unsent);
}

// Takes its own copy, which stays valid across the waits even if _unsent is dropped meanwhile.
// Failures are thrown so that a refused upload and a refused message share one way out: a log
// line, one error text and the note kept.
QCoro::Task<> DmVoiceNoteSender::_send(DmRecording recording)
{
    QPointer self(this);
    bool accepted = false;
    try {
        // Nothing leaves before the conversation is known.
        if (!_ctx.live())
            throw std::runtime_error("the conversation is not live");
        auto uploadCall = _audio.uploadAndTranscribe(_ctx.channelId, recording);
        const auto content = co_await std::move(uploadCall);
        if (!self || !_ctx.open)
            co_return;
        if (!content)
            throw std::runtime_error("the upload failed");
        auto sendCall = _ctx.dm.sendMessage(_ctx.channelId, *content);
        const auto sent = co_await std::move(sendCall);
        if (!self || !_ctx.open)
            co_return;
        if (!sent.isSuccess() || !sent.data())
            throw std::runtime_error(sent.errorMessage().value_or(u"the message was refused"_s).toStdString());
        // Set as soon as the backend has the message, so that an exception in the steps below
        // cannot keep the note for a second sending.
        accepted = true;
        _thread.append(*sent.data());
        Q_EMIT scrollToEndRequested();
        _ctx.services.productAnalytics().track(u"dm_audio_message_sent"_s,
                                               {{u"duration_seconds"_s, recording.durationSeconds}});
    } catch (const std::exception &error) {
        qCWarning(lcDmConversation).noquote() << u"Error sending audio message: "_s + QString::fromUtf8(error.what());
        if (self && _ctx.open)
            Q_EMIT errorRaised(kSendFailed);
    }
    if (!self)
        co_return;
    if (accepted)
        _dropUnsent();
    _setSending(false);
}

void DmVoiceNoteSender::_dropUnsent()
{
    if (_unsent)
        DmAudioService::discard(*_unsent);
    // Remembered before the reset, so that listeners are told only of a real change and
    // hasUnsent() is already false when they ask.
    const bool had = _unsent.has_value();
    _unsent.reset();
    if (had)
        Q_EMIT stateChanged();
}

void DmVoiceNoteSender::_setRecording(bool recording)
{
    if (_recording == recording)
        return;
    _recording = recording;
    Q_EMIT stateChanged();
}

void DmVoiceNoteSender::_setSending(bool sending)
{
    if (_sending == sending)
        return;
    _sending = sending;
    Q_EMIT stateChanged();
}

} // namespace tovana
