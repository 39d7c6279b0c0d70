/*
 * Turns the voice bar's state and taps into signals. Each setter returns early when its value is
 * unchanged, so the shared change signal fires only on a real change.
 */
#include "voice_bar_controller.h"

#include "platform/haptics.h"

using namespace Qt::StringLiterals;

namespace tovana {

VoiceBarController::VoiceBarController(QObject *parent)
    : QObject(parent)
{
}

QString VoiceBarController::micStateFor(bool recording, bool transcribing)
{
    if (transcribing)
        return u"transcribing"_s;
    if (recording)
        return u"stop"_s;
    return u"mic"_s;
}

void VoiceBarController::setRecording(bool on)
{
    if (_recording == on)
        return;
    _recording = on;
    Q_EMIT changed();
}

void VoiceBarController::setTranscribing(bool on)
{
    if (_transcribing == on)
        return;
    _transcribing = on;
    Q_EMIT changed();
}

void VoiceBarController::setVoiceInputAvailable(bool available)
{
    if (_voiceInputAvailable == available)
        return;
    _voiceInputAvailable = available;
    Q_EMIT changed();
}

void VoiceBarController::tapMic()
{
    // An unavailable microphone blocks a tap only while nothing is being recorded: with available
    // false and recording true the tap still goes out, so a recording that lost its microphone can
    // be ended.
    if (!_voiceInputAvailable && !_recording)
        return;
    Haptics::light();
    Q_EMIT micTapped();
}

void VoiceBarController::tapAdd()
{
    Haptics::light();
    Q_EMIT attachmentRequested();
}

void VoiceBarController::tapKeyboard()
{
    Haptics::light();
    Q_EMIT keyboardRequested();
}

} // namespace tovana
