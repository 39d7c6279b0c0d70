#pragma once

#include "intake_questions.h"

#include "foundation/intake_records.h"
#include "foundation/matching_api.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;
class IntakeAnswer;

// The questionnaire's writes: the intake body from the answers, the intake
// update, the matching signals, the user summary and onboarding flag, the
// per-user local copy and the pending-sync mark. The wizard decides when;
// this part sends and stores. Nothing counts as saved until the backend
// confirmed it: the pending mark stays until then and the stored answers
// are sent again (resendPending) at the next start.
class IntakeCompletion : public QObject
{
    Q_OBJECT
public:
    // Whose answers they are; the token is read from the stored one when
    // sending.
    struct Person
    {
        QString userId;
    };

    IntakeCompletion(AppServices &services, QObject *parent = nullptr);

    // The wizard's questions and answers (borrowed), what its caller already
    // knew, and whose answers they are.
    void setUp(const QList<IntakeQuestion> &questions, const QHash<QString, IntakeAnswer *> &answers,
               const QVariantMap &initialRequest, const Person &person);

    [[nodiscard]] InTakeModelRequest buildRequest() const;
    // The four matching-preference answers as the backend names them.
    [[nodiscard]] OnboardingSignalsUpdate signalsUpdate() const;
    [[nodiscard]] int givenCount() const;

    // Steps of completion that absorb their own failures: the intake update,
    // the local copy, the user summary, the matching signals, the onboarding
    // flag and the progress refresh. Answers whether the backend confirmed
    // the intake update.
    QCoro::Task<bool> complete();
    // Save-and-skip: the given answers to the intake record and the matching
    // signals. Answers whether both were confirmed; nothing is sent (and
    // nothing answered) when no answer is given.
    QCoro::Task<std::optional<bool>> saveProgress();
    // The local copy; the pending mark is cleared only for a confirmed update.
    void saveLocally(bool confirmed);

    // Sends the stored copy again when the person's pending mark is set, and
    // clears it once the backend confirmed. One resend at a time per process.
    static QCoro::Task<bool> resendPending(AppServices &services, QPointer<QObject> context);

    [[nodiscard]] static QString answerKey(const QString &questionId, const QString &userId);
    [[nodiscard]] static QString pendingSyncKey(const QString &userId);
    [[nodiscard]] static QString lastSavedKey(const QString &userId);
    [[nodiscard]] static QString onboardingCompletedKey(const QString &userId);
    [[nodiscard]] static QString phase1CompleteKey(const QString &userId);
    [[nodiscard]] static QString phase2CompleteKey(const QString &userId);
    // True for an answer of the intake update that says it was stored.
    [[nodiscard]] static bool confirmed(const InTakeResponseModel &response);

private:
    [[nodiscard]] QString _answer(const QString &id) const;
    [[nodiscard]] bool _has(const QString &id) const;
    [[nodiscard]] std::optional<QString> _answerOrNull(const QString &id) const;
    [[nodiscard]] std::optional<QString> _gender() const;
    QCoro::Task<bool> _updateIntake(InTakeModelRequest request, QString token);

    // The stored token, the empty text when none is stored (the backend
    // then refuses, as it did for a wizard opened signed out).
    QCoro::Task<QString> _sendableToken();

    AppServices &_services;
    QList<IntakeQuestion> _questions;
    QHash<QString, QPointer<IntakeAnswer>> _answers;
    QVariantMap _initialRequest;
    Person _person;
};

} // namespace tovana
