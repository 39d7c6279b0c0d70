#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

namespace tovana {

// One listening request: the language, whether words come while the person
// still speaks, and how long listening may last before the recogniser stops
// by itself.
struct SpeechListenOptions
{
    QString localeId = QStringLiteral("en");
    bool partialResults = true;
    bool onDeviceOnly = false;
    int listenForSeconds = 120;
};

// Speech recognition as the system or a speech service offers it. One per
// process: the app root hands it out. `initialize` runs the set-up once; after
// a success later calls answer true at once, a failure is tried again by the
// next caller. Words, status and errors arrive as signals.
class SpeechRecognizer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechRecognizer() override = default;

    // True when recognition can be used.
    QCoro::Task<bool> initialize();
    [[nodiscard]] bool isAvailable() const { return _available; }

    // Starts listening; false when it could not start (not initialised, or
    // refused by the platform).
    virtual QCoro::Task<bool> listen(SpeechListenOptions options) = 0;
    // Stops listening; a recogniser that delivers its words at the end sends
    // them before this ends.
    virtual QCoro::Task<> stop() = 0;
    [[nodiscard]] virtual bool isListening() const = 0;

    virtual QCoro::Task<bool> hasMicrophonePermission() = 0;
    virtual QCoro::Task<bool> requestMicrophonePermission() = 0;
    virtual QCoro::Task<bool> hasSpeechPermission() = 0;
    virtual QCoro::Task<bool> requestSpeechPermission() = 0;

Q_SIGNALS:
    // The recognised words so far (partial) or in the end (final).
    void result(const QString &words, bool isFinal);
    // "listening", "notListening" or "done".
    void statusChanged(const QString &status);
    void errorOccurred(const QString &error);

protected:
    virtual QCoro::Task<bool> doInitialize() = 0;

private:
    bool _available = false;
};

// The recogniser of a build or machine without one: it never initialises.
class UnavailableSpeechRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    using SpeechRecognizer::SpeechRecognizer;

    QCoro::Task<bool> listen(SpeechListenOptions) override { co_return false; }
    QCoro::Task<> stop() override { co_return; }
    [[nodiscard]] bool isListening() const override { return false; }
    QCoro::Task<bool> hasMicrophonePermission() override { co_return false; }
    QCoro::Task<bool> requestMicrophonePermission() override { co_return false; }
    QCoro::Task<bool> hasSpeechPermission() override { co_return false; }
    QCoro::Task<bool> requestSpeechPermission() override { co_return false; }

protected:
    QCoro::Task<bool> doInitialize() override { co_return false; }
};

// A recogniser a test drives: it records the requests and sends the words
// the test hands it.
class FakeSpeechRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    using SpeechRecognizer::SpeechRecognizer;

    QCoro::Task<bool> listen(SpeechListenOptions options) override;
    QCoro::Task<> stop() override;
    [[nodiscard]] bool isListening() const override { return _listening; }
    QCoro::Task<bool> hasMicrophonePermission() override { co_return microphoneGranted; }
    QCoro::Task<bool> requestMicrophonePermission() override;
    QCoro::Task<bool> hasSpeechPermission() override { co_return speechGranted; }
    QCoro::Task<bool> requestSpeechPermission() override;

    // Sends words as the platform would while listening.
    void say(const QString &words, bool isFinal = false);
    // The platform ended recognition by itself.
    void endByItself();

    bool initializeSucceeds = true;
    bool listenSucceeds = true;
    bool microphoneGranted = true;
    bool speechGranted = true;
    int initializeCalls = 0;
    int stopCalls = 0;
    int permissionRequests = 0;
    QList<SpeechListenOptions> listens;

protected:
    QCoro::Task<bool> doInitialize() override;

private:
    bool _listening = false;
};

} // namespace tovana
