#pragma once

#include "icebreaker_service.h"
#include "in_call_message.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovana {

class Clock;
class InCallMessenger;

// The deck of question cards both people of a call look at together. Every
// local open, close, page change or shuffle goes to the partner as an
// "icebreaker" message; a received one moves this deck to the same state and
// is never answered. Only the page index travels: each side has its own deck.
class IcebreakerFeature : public QObject, public InCallMessageListener
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The call screen makes the icebreaker deck")
    // [{category, question, colour}] in deck order.
    Q_PROPERTY(QVariantList questions READ questionCards NOTIFY questionsChanged)
    Q_PROPERTY(int count READ count NOTIFY questionsChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QPointF dragOffset READ dragOffset NOTIFY dragOffsetChanged)
    Q_PROPERTY(int dotStart READ dotStart NOTIFY currentIndexChanged)
    Q_PROPERTY(int dotCount READ dotCount NOTIFY questionsChanged)

public:
    static constexpr qint64 kStaleOpenGuardMs = 5000;
    static constexpr qint64 kSyncResetMs = 100;

    IcebreakerFeature(Clock &clock, IcebreakerService *service, QObject *parent = nullptr);

    void setMessenger(InCallMessenger *messenger) { _messenger = messenger; }
    void setCallStartedAtMs(qint64 ms) { _callStartedAtMs = ms; }
    void setQuestions(const QList<IcebreakerQuestion> &questions);

    [[nodiscard]] const QList<IcebreakerQuestion> &questions() const { return _questions; }
    [[nodiscard]] QVariantList questionCards() const;
    [[nodiscard]] int count() const { return int(_questions.size()); }
    [[nodiscard]] bool isVisible() const { return _isVisible; }
    [[nodiscard]] int currentIndex() const { return _currentIndex; }
    [[nodiscard]] QPointF dragOffset() const { return _dragOffset; }
    [[nodiscard]] bool isSyncing() const { return _isSyncing; }
    // The window of at most five page dots around the current page.
    [[nodiscard]] int dotStart() const;
    [[nodiscard]] int dotCount() const { return qMin(count(), 5); }

    [[nodiscard]] static QColor categoryColour(const QString &category);

    Q_INVOKABLE void loadQuestions();
    Q_INVOKABLE bool toggleCards();
    // The new page, or -1 when there are no questions.
    Q_INVOKABLE int shuffle();
    Q_INVOKABLE void onPageChanged(int index);
    Q_INVOKABLE void close();
    Q_INVOKABLE void onDragUpdate(qreal dx, qreal dy);
    Q_INVOKABLE void resetSyncFlag();

    // The page the pager must show when the deck is now open.
    std::optional<int> handleMessage(const QJsonObject &data);
    void handleDataMessage(const QString &type, const QJsonObject &data, const QString &senderId) override;

Q_SIGNALS:
    void questionsChanged();
    void isVisibleChanged();
    void currentIndexChanged();
    void dragOffsetChanged();
    // A received state opened the deck at this page; the view jumps its
    // pager there and then calls resetSyncFlag.
    void syncToPage(int index);

private:
    QCoro::Task<> _load();
    void _send(bool isVisible, int index);
    void _setVisible(bool visible);
    void _setIndex(int index);

    Clock &_clock;
    IcebreakerService *_service = nullptr;
    InCallMessenger *_messenger = nullptr;
    qint64 _callStartedAtMs = 0;
    QList<IcebreakerQuestion> _questions;
    bool _isVisible = false;
    int _currentIndex = 0;
    QPointF _dragOffset;
    bool _isSyncing = false;
};

} // namespace tovana
