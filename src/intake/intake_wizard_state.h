#pragma once

#include "intake_questions.h"

#include "foundation/app_services.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

class IntakeAnswer;
class IntakeCompletion;

// The questionnaire's page: one question at a time from the list the phase
// names, answers prefilled from the intake record, next and back passing
// over answered questions, the photo step after the first phase, save and
// skip, and completion. It closes its route with true only from completion
// and with false when the person leaves at the first question or saves and
// skips. The page builds it, sets `services`, `origin` and `phase`, then
// calls start().
class IntakeWizardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("intake_answer.h")
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString origin READ origin WRITE setOrigin NOTIFY originChanged)
    Q_PROPERTY(int phase READ phase WRITE setPhase NOTIFY originChanged)
    // Answers the caller already knew ("dob", "gender", "ethnicity", "spiritualAffiliation").
    Q_PROPERTY(QVariantMap initialRequest READ initialRequest WRITE setInitialRequest NOTIFY originChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY readyChanged)
    // The header's step count: the photo step counts after the first phase.
    Q_PROPERTY(int totalSteps READ totalSteps NOTIFY readyChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY pageChanged)
    Q_PROPERTY(bool showPhotoStep READ showPhotoStep NOTIFY pageChanged)
    // "dob", "radio", "select", "question" or "photo"; empty while loading.
    Q_PROPERTY(QString pageKind READ pageKind NOTIFY pageChanged)
    Q_PROPERTY(QString questionId READ questionId NOTIFY pageChanged)
    Q_PROPERTY(QString title READ title NOTIFY pageChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY pageChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY pageChanged)
    Q_PROPERTY(QString infoText READ infoText NOTIFY pageChanged)
    Q_PROPERTY(QStringList options READ options NOTIFY pageChanged)
    Q_PROPERTY(tovana::IntakeAnswer *answer READ currentAnswer NOTIFY pageChanged)
    Q_PROPERTY(bool canSkip READ canSkip NOTIFY pageChanged)
    // Whether the photo step may be left for later: not on the road to a
    // match, which asks for the photo right after the questionnaire.
    Q_PROPERTY(bool photoOptional READ photoOptional NOTIFY originChanged)
    // The option a single-choice tap marked, before the answer is written.
    Q_PROPERTY(QString chosenOption READ chosenOption NOTIFY chosenOptionChanged)
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)
    Q_PROPERTY(bool successDialogOpen READ isSuccessDialogOpen NOTIFY successDialogOpenChanged)
public:
    static constexpr qint64 kChoiceDelayMs = 130;
    static constexpr qint64 kSuccessDialogMs = 1000;
    static constexpr auto kPageName = "IntakeWizard";

    explicit IntakeWizardState(QObject *parent = nullptr);
    ~IntakeWizardState() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString origin() const { return intakeOriginName(_origin); }
    void setOrigin(const QString &origin);
    [[nodiscard]] int phase() const { return _phase; }
    void setPhase(int phase);
    [[nodiscard]] QVariantMap initialRequest() const { return _initialRequest; }
    void setInitialRequest(const QVariantMap &request);

    [[nodiscard]] bool isReady() const { return _ready; }
    [[nodiscard]] int questionCount() const { return int(_questions.size()); }
    [[nodiscard]] int totalSteps() const;
    [[nodiscard]] int currentIndex() const { return _currentIndex; }
    [[nodiscard]] bool showPhotoStep() const { return _showPhotoStep; }
    [[nodiscard]] bool photoOptional() const { return _origin != IntakeOrigin::connectGate; }
    [[nodiscard]] QString pageKind() const;
    [[nodiscard]] QString questionId() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString icon() const;
    [[nodiscard]] QString infoText() const;
    [[nodiscard]] QStringList options() const;
    [[nodiscard]] IntakeAnswer *currentAnswer() const;
    [[nodiscard]] bool canSkip() const;
    [[nodiscard]] QString chosenOption() const { return _chosenOption; }
    [[nodiscard]] bool isSaving() const { return _saving; }
    [[nodiscard]] bool isSuccessDialogOpen() const { return _successDialogOpen; }
    [[nodiscard]] const QList<IntakeQuestion> &questions() const { return _questions; }

    Q_INVOKABLE tovana::IntakeAnswer *answerFor(const QString &questionId) const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void next();
    Q_INVOKABLE void back();
    Q_INVOKABLE void skipForNow();
    Q_INVOKABLE void finish();
    // A single-choice tap: marked at once, written and moved on 130 ms later.
    Q_INVOKABLE void chooseOption(const QString &option);
    Q_INVOKABLE void dismissSuccessDialog();

    QCoro::Task<> startAsync();
    QCoro::Task<> skipForNowAsync();
    QCoro::Task<> finishAsync();

    [[nodiscard]] int findNextUnansweredIndex(int from) const;
    [[nodiscard]] int findPrevUnansweredIndex(int from) const;
    [[nodiscard]] int inferStartIndex() const;
    [[nodiscard]] static QString hasSeenOnboardingKey(const QString &userId);

Q_SIGNALS:
    void servicesChanged();
    void originChanged();
    void readyChanged();
    void pageChanged();
    void chosenOptionChanged();
    void savingChanged();
    void successDialogOpenChanged();
    void successDialogClosed();

private:
    [[nodiscard]] std::optional<IntakeQuestion> _current() const;
    [[nodiscard]] bool _isGiven(const QString &id) const;
    [[nodiscard]] int _indexOf(const QString &id) const;
    // The wizard's route is still on the stack (the page may outlive it in a transition).
    [[nodiscard]] bool _isShown() const;
    [[nodiscard]] bool _isTop() const;
    void _setIndex(int index);
    void _setPhotoStep(bool shown);
    void _setSaving(bool saving);
    void _close(bool result);
    void _snack(const QString &text, bool failure = false);
    void _track(const QString &event, const QVariantMap &properties);
    // The required first-phase answer that is missing, with its message.
    [[nodiscard]] std::optional<QPair<QString, QString>> _missingRequired() const;
    QCoro::Task<> _chooseAfterDelay(QString option, int index);
    QCoro::Task<> _showSuccessAndGoHome(bool confirmed);
    void _goHome();

    QPointer<AppServices> _services;
    IntakeOrigin _origin = IntakeOrigin::connectGate;
    int _phase = 1;
    QVariantMap _initialRequest;
    QList<IntakeQuestion> _questions;
    QHash<QString, IntakeAnswer *> _answers; // children
    IntakeCompletion *_completion = nullptr;
    int _currentIndex = 0;
    bool _saving = false;
    bool _navigating = false;
    bool _showPhotoStep = false;
    bool _started = false;
    bool _ready = false;
    bool _successDialogOpen = false;
    QString _chosenOption;
    QString _userId;
    quint64 _routeId = 0;
    std::optional<int> _backInterceptor;
};

} // namespace tovana
