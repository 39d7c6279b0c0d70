/*
 * Holds the emoji reactions floating over a call as a list model, each row living for kLifetimeMs.
 * Sending one appends a row and schedules its removal by id on the same clock. The motion values
 * are not stored: data() derives them from the row's creation time, so a delegate reads the same
 * path every time it asks.
 */
#include "call_panels.h"

#include "platform/clock.h"

namespace tovana {

namespace {
// A non-negative remainder, whatever the sign of the reading.
int positiveMod(qint64 value, int modulus)
{
    // The modulus must be positive. For -7 and 30 the remainder is -7, and adding 30 gives 23.
    return static_cast<int>(((value % modulus) + modulus) % modulus);
}
} // namespace

FloatingReactionsModel::FloatingReactionsModel(Clock &clock, QObject *parent)
    : QAbstractListModel(parent)
    , _clock(clock)
{
}

int FloatingReactionsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : static_cast<int>(_reactions.size());
}

QVariant FloatingReactionsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto &reaction = _reactions.at(index.row());
    const auto parameters = floatParameters(reaction.createdAtMicros);
    switch (role) {
    case EmojiRole:
        return reaction.emoji;
    case ReactionIdRole:
        return reaction.id;
    case TimestampRole:
        return reaction.timestamp;
    case StartHorizontalOffsetRole:
        return parameters.startHorizontalOffset;
    case StartVerticalOffsetRole:
        return parameters.startVerticalOffset;
    case SwayAmplitudeRole:
        return parameters.swayAmplitude;
    case StartDelayMsRole:
        return parameters.startDelayMs;
    case DurationMsRole:
        return parameters.durationMs;
    default:
        return {};
    }
}

QHash<int, QByteArray> FloatingReactionsModel::roleNames() const
{
    return {{EmojiRole, "emoji"},
            {ReactionIdRole, "reactionId"},
            {TimestampRole, "timestamp"},
            {StartHorizontalOffsetRole, "startHorizontalOffset"},
            {StartVerticalOffsetRole, "startVerticalOffset"},
            {SwayAmplitudeRole, "swayAmplitude"},
            {StartDelayMsRole, "startDelayMs"},
            {DurationMsRole, "durationMs"}};
}

QStringList FloatingReactionsModel::reactionSet()
{
    return {QStringLiteral("❤️"), QStringLiteral("😍"), QStringLiteral("😂"), QStringLiteral("👍"),
            QStringLiteral("🎉"),      QStringLiteral("🔥"), QStringLiteral("😮"), QStringLiteral("💯")};
}

FloatingReactionsModel::FloatParameters FloatingReactionsModel::floatParameters(qint64 micros)
{
    // The shifts draw on different bits of the time, so the values vary at different rates.
    // Offsets span -15 to 14 and -30 to 29, sway 15 to 34, delay 0 to 149 and duration 2500 to
    // 3199. For 1,000,000 they come out as -5, -24, 30, 0 and 2900.
    FloatParameters p;
    p.startHorizontalOffset = positiveMod(micros, 30) - 15;
    p.startVerticalOffset = positiveMod(micros >> 8, 60) - 30;
    p.swayAmplitude = positiveMod(micros >> 16, 20) + 15;
    p.startDelayMs = positiveMod(micros >> 24, 150);
    p.durationMs = 2500 + positiveMod(micros, 700);
    return p;
}

void FloatingReactionsModel::sendReaction(const QString &emoji)
{
    const auto nowMs = _clock.nowMs();
    // The id is the millisecond as text, so two reactions sent within the same millisecond share
    // it.
    Reaction reaction{emoji, QString::number(nowMs), QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime(), nowMs * 1000};
    const auto row = static_cast<int>(_reactions.size());
    beginInsertRows({}, row, row);
    _reactions.append(reaction);
    endInsertRows();
    Q_EMIT countChanged();
    // Owned by this model: a removal due after the call screen is gone never runs.
    _clock.singleShot(kLifetimeMs, this, [this, id = reaction.id] { _removeId(id); });
}

void FloatingReactionsModel::_removeId(const QString &id)
{
    bool removed = false;
    // Walks from the back so that a removal doesn't shift rows still to be visited. Rows sharing
    // an id go together; the second one's timer then finds nothing and emits no countChanged.
    for (int row = static_cast<int>(_reactions.size()) - 1; row >= 0; --row) {
        if (_reactions.at(row).id != id)
            continue;
        beginRemoveRows({}, row, row);
        _reactions.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        Q_EMIT countChanged();
}

} // namespace tovana
