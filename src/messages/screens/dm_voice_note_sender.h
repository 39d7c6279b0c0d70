#pragma once

#include "dm_audio_service.h"
#include "dm_conversation_context.h"

#include <QObject>

#include <QCoroTask>

#include <optional>

namespace tovana {

class DmThread;

// Voice notes into the conversation: the recording bar's start, cancel and
// stop-and-send through the root's DmAudioService. The recording is kept
// until its message is accepted, so a refused note can be sent again
// (`retry`); it is deleted once accepted, on cancel and when the
// conversation closes, which also ends a running recording and frees the
// microphone.
class DmVoiceNoteSender : public QObject
{
    Q_OBJECT
public:
    DmVoiceNoteSender(DmConversationContext &context, DmThread &thread, DmAudioService &audio,
                      QObject *parent = nullptr);
    ~DmVoiceNoteSender() override;

    // This conversation's recording runs (the bar shows).
    [[nodiscard]] bool recording() const { return _recording; }
    [[nodiscard]] bool sending() const { return _sending; }
    [[nodiscard]] bool hasUnsent() const { return _unsent.has_value(); }

    QCoro::Task<> start();
    QCoro::Task<> cancel();
    QCoro::Task<> stopAndSend();
    QCoro::Task<> retry();
    // The conversation closes: the recording ends and nothing is kept.
    void close();

    static inline const QString kSendFailed = QStringLiteral("Failed to send voice message");
    static inline const QString kCannotRecord = QStringLiteral("Couldn't start recording. Is a microphone connected?");

Q_SIGNALS:
    void stateChanged();
    void errorRaised(const QString &text);
    void scrollToEndRequested();

private:
    QCoro::Task<> _send(DmRecording recording);
    void _setRecording(bool recording);
    void _setSending(bool sending);
    void _dropUnsent();

    DmConversationContext &_ctx;
    DmThread &_thread;
    DmAudioService &_audio;
    bool _recording = false;
    bool _sending = false;
    std::optional<DmRecording> _unsent;
};

} // namespace tovana
