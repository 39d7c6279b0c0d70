#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

struct CallFeedback;

// The reflection card of the call results screen: after a short pause it
// asks whether the person would chat again, offers one optional reason, and
// lets someone who felt unsafe say what happened. A finished card sends a
// final submission; leaving after an answer but before finishing sends a
// primary one, which completes after the card is gone.
class ConversationReflectionController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString roomId MEMBER _roomId NOTIFY idsChanged)
    Q_PROPERTY(QString partnerUserId MEMBER _partnerUserId NOTIFY idsChanged)
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QString answer READ answer NOTIFY phaseChanged)
    Q_PROPERTY(QString chipHeading READ chipHeading NOTIFY phaseChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY phaseChanged)
    Q_PROPERTY(QVariantList concernOptions READ concernOptions CONSTANT)
    Q_PROPERTY(QStringList selectedConcerns READ selectedConcerns NOTIFY selectedConcernsChanged)
    Q_PROPERTY(QString thankYouText READ thankYouText NOTIFY phaseChanged)

public:
    enum class Phase { prePause, question, chips, safety, submitted };
    static constexpr qint64 kPrePauseMs = 2200;
    static inline const QString kFeltUnsafe = QStringLiteral("felt_unsafe");

    explicit ConversationReflectionController(QObject *parent = nullptr);
    ConversationReflectionController(AppServices &services, QString roomId, QString partnerUserId,
                                     QObject *parent = nullptr);
    // Leaving after an answer but before finishing sends the primary submission.
    ~ConversationReflectionController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] Phase phase() const { return _phase; }
    [[nodiscard]] QString phaseName() const;
    [[nodiscard]] QString answer() const { return _answer.value_or(QString()); }
    [[nodiscard]] QString chipHeading() const;
    // One map per chip of the answer: "label", "value".
    [[nodiscard]] QVariantList chips() const;
    [[nodiscard]] static QVariantList concernOptions();
    [[nodiscard]] QStringList selectedConcerns() const { return _selectedConcerns; }
    [[nodiscard]] QString thankYouText() const;

    // Starts the pause before the question; once.
    Q_INVOKABLE void start();
    // "yes", "perhaps" or "no".
    Q_INVOKABLE void answerWith(const QString &answer);
    Q_INVOKABLE void tapChip(const QString &value);
    Q_INVOKABLE void skip();
    Q_INVOKABLE void toggleConcern(const QString &value);
    Q_INVOKABLE void backToChips();
    Q_INVOKABLE void submitSafetyConcern(const QString &details);

Q_SIGNALS:
    void servicesChanged();
    void idsChanged();
    void phaseChanged();
    void selectedConcernsChanged();

private:
    void setPhase(Phase phase);
    void submit(bool isFinal, QStringList attributions, QStringList concerns, std::optional<QString> details);
    static QCoro::Task<> _submitFeedback(QPointer<AppServices> services, CallFeedback feedback);

    QPointer<AppServices> _services;
    QString _roomId;
    QString _partnerUserId;
    bool _started = false;
    Phase _phase = Phase::prePause;
    std::optional<QString> _answer;
    bool _primarySent = false;
    bool _finalSent = false;
    bool _sentConcerns = false;
    QStringList _selectedConcerns;
};

} // namespace tovana
