/*
 * Joins one text field to the shared recorder: taps start or stop a recording, and the finished
 * words are added to the end of the field. Initialisation has to succeed before a tap does more
 * than show a warning, because it also makes the signal connections that bring back text, errors
 * and recording state. The work runs in detached coroutines, so code after a wait first checks
 * that the widget still exists. Once disposed, the widget stays unmounted and ignores later
 * signals.
 */
#include "voice_input_widget.h"

#include "voice_recording_service.h"

#include "foundation/toast_hub.h"
#include "platform/detach.h"

#include <QLoggingCategory>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcVoiceInput, "tovana.voice.input")

VoiceInputWidget::VoiceInputWidget(QObject *parent)
    : QObject(parent)
    , _service(VoiceRecordingService::instance())
{
}

VoiceInputWidget::~VoiceInputWidget()
{
    dispose();
}

void VoiceInputWidget::setTextField(QObject *field)
{
    if (_textField == field)
        return;
    _textField = field;
    Q_EMIT textFieldChanged();
}

void VoiceInputWidget::setListening(bool listening)
{
    if (_isListening == listening)
        return;
    _isListening = listening;
    Q_EMIT isListeningChanged();
}

void VoiceInputWidget::setRecording(bool recording)
{
    if (_recording == recording)
        return;
    _recording = recording;
    Q_EMIT recordingChanged();
}

void VoiceInputWidget::initializeService()
{
    detach(initializeServiceAsync(), lcVoiceInput());
}

QCoro::Task<> VoiceInputWidget::initializeServiceAsync()
{
    if (_initialized || _initializing)
        co_return;
    _initializing = true;
    // The widget can be destroyed while the service asks for permission, so its members are
    // touched after the wait only if this pointer is still set.
    QPointer<VoiceInputWidget> self(this);
    try {
        co_await _service.initialize();
    } catch (const std::exception &e) {
        qCWarning(lcVoiceInput).noquote() << u"Voice input unavailable: "_s + QString::fromUtf8(e.what());
        // Clearing the flag after a failure lets a later call try again.
        if (self)
            _initializing = false;
        co_return;
    }
    if (!self || !_mounted)
        co_return;
    _initializing = false;

    connect(&_service, &VoiceRecordingService::transcriptionCompleted, this,
            [this](const QString &text, const QObject *requester) {
                // The service is shared and its signals reach every connected widget; comparing
                // the requester keeps another field's words out of this one.
                if (requester == this && _mounted && !text.isEmpty())
                    appendTranscription(text);
            });
    connect(&_service, &VoiceRecordingService::errorOccurred, this,
            [this](const QString &message, const QObject *requester) {
                if (requester == this && _mounted)
                    ToastHub::instance().showToast(message, ToastHub::Type::Error);
            });
    // This signal names no requester, so the widget mirrors the shared recorder even when another
    // field started the recording.
    connect(&_service, &VoiceRecordingService::recordingStateChanged, this, [this] {
        if (_mounted)
            setRecording(_service.isRecording());
    });
    _initialized = true;
    Q_EMIT initializedChanged();
    // A recording may have begun before the connection above was made, so the current state is
    // read once by hand.
    setRecording(_service.isRecording());
}

void VoiceInputWidget::appendTranscription(const QString &text)
{
    if (!_textField)
        return;
    const QString current = _textField->property("text").toString();
    // "Hello" in the field and "world" from the recorder give "Hello world", with the cursor then
    // placed at 11.
    const QString updated = current.isEmpty() ? text : current + u' ' + text;
    _textField->setProperty("text", updated);
    _textField->setProperty("cursorPosition", int(updated.size()));
}

void VoiceInputWidget::toggleRecording()
{
    detach(toggleRecordingAsync(), lcVoiceInput());
}

QCoro::Task<> VoiceInputWidget::toggleRecordingAsync()
{
    if (!_initialized) {
        ToastHub::instance().showToast(u"Voice input not ready"_s, ToastHub::Type::Warning);
        co_return;
    }
    QPointer<VoiceInputWidget> self(this);
    // Read before any wait, so that the failure toast names the action that was attempted even if
    // the service's state has changed since.
    const bool stopping = _service.isRecording();
    try {
        if (stopping) {
            Q_EMIT recordingToggle(u"stop"_s);
            co_await _service.stopRecording();
        } else {
            Q_EMIT recordingToggle(u"start"_s);
            const QString current = _textField ? _textField->property("text").toString() : QString();
            if (!current.isEmpty())
                _service.updateCustomPrompt(u"Previous text: "_s + current + u". Continue transcribing:"_s);
            co_await _service.startRecording(this);
        }
    } catch (const std::exception &e) {
        qCWarning(lcVoiceInput).noquote() << u"Voice input toggle failed: "_s + QString::fromUtf8(e.what());
        if (self && _mounted)
            ToastHub::instance().showToast(stopping ? u"Failed to stop recording"_s : u"Failed to start recording"_s,
                                           ToastHub::Type::Error);
    }
}

void VoiceInputWidget::dispose()
{
    if (!_mounted)
        return;
    _mounted = false;
    if (_service.isRecording()) {
        // The lambda captures nothing and takes the service as an argument: the coroutine outlives
        // both the lambda object and possibly this widget, and only its parameters are kept in its
        // frame.
        detach(
            [](VoiceRecordingService *service) -> QCoro::Task<> {
                try {
                    co_await service->stopRecording();
                } catch (const std::exception &e) {
                    qCDebug(lcVoiceInput).noquote() << u"Stopping on close failed: "_s + QString::fromUtf8(e.what());
                }
            }(&_service),
            lcVoiceInput());
    }
}

} // namespace tovana
