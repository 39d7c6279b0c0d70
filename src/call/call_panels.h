#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

namespace tovana {

class Clock;

// The call screen's live reactions: an emoji chosen in the picker floats over
// the local screen for 2 seconds. Reactions stay on this screen; nothing is
// sent or stored. Each entry also carries the float parameters its animation
// draws from the clock reading at its creation.
class FloatingReactionsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screen")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        EmojiRole = Qt::UserRole + 1,
        ReactionIdRole,
        TimestampRole,
        StartHorizontalOffsetRole,
        StartVerticalOffsetRole,
        SwayAmplitudeRole,
        StartDelayMsRole,
        DurationMsRole,
    };

    struct Reaction
    {
        QString emoji;
        QString id;
        QDateTime timestamp;
        qint64 createdAtMicros = 0;
    };

    // The float of one reaction, all from one clock reading in microseconds.
    struct FloatParameters
    {
        int startHorizontalOffset = 0;
        int startVerticalOffset = 0;
        int swayAmplitude = 0;
        int startDelayMs = 0;
        int durationMs = 0;
    };

    static constexpr qint64 kLifetimeMs = 2000;

    explicit FloatingReactionsModel(Clock &clock, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<Reaction> &reactions() const { return _reactions; }
    // The picker's emoji, in its order.
    Q_INVOKABLE static QStringList reactionSet();
    [[nodiscard]] static FloatParameters floatParameters(qint64 micros);

    // The picker's choice: a new entry now, gone again 2 seconds later.
    Q_INVOKABLE void sendReaction(const QString &emoji);

Q_SIGNALS:
    void countChanged();

private:
    void _removeId(const QString &id);

    Clock &_clock;
    QList<Reaction> _reactions;
};

// The call screen's list of transcript lines for the conversation-history
// sheet. Nothing in this app adds lines, so the sheet shows its empty state.
class ConversationHistory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screen")
    Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)

public:
    using QObject::QObject;
    [[nodiscard]] QStringList lines() const { return _lines; }

Q_SIGNALS:
    void linesChanged();

private:
    QStringList _lines;
};

} // namespace tovana
