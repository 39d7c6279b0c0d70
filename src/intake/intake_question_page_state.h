#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

class IntakeAnswer;

// The free-text page: Next once the answer is not blank and no recording
// runs, and one move on by itself 500 ms after a finished recording brought
// new text. Typing alone never moves on.
class IntakeQuestionPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("intake_answer.h")
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(tovana::IntakeAnswer *answer READ answer WRITE setAnswer NOTIFY stateChanged)
    Q_PROPERTY(bool isListening READ isListening NOTIFY stateChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY stateChanged)
public:
    static constexpr qint64 kAutoAdvanceMs = 500;

    explicit IntakeQuestionPageState(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] IntakeAnswer *answer() const { return _answer; }
    void setAnswer(IntakeAnswer *answer);
    [[nodiscard]] bool isListening() const { return _isListening; }
    [[nodiscard]] bool canGoNext() const;

    // The voice button's "start" and "stop".
    Q_INVOKABLE void recordingToggled(const QString &action);
    // The Next button and the keyboard's done action.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void servicesChanged();
    void stateChanged();
    void nextRequested();

private:
    void _onTextChange();
    QCoro::Task<> _advanceLater();

    QPointer<AppServices> _services;
    QPointer<IntakeAnswer> _answer;
    bool _isListening = false;
    bool _voiceUsed = false;
    bool _autoAdvanceScheduled = false;
    QString _textAtVoiceStart;
};

} // namespace tovana
