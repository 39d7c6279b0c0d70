#pragma once

#include "friends/friend_request.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class AppServices;
class ClockTimer;

// The friends screen's handle search: the box's text (only the characters a
// handle can hold), one search 500 ms after the last change of at least 3
// characters, the results and the friends whose names match. A reply for a
// text the box no longer holds is dropped.
class FriendSearch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the friends screen's controller")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The search content shows instead of the tabs.
    Q_PROPERTY(bool active READ active NOTIFY stateChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY stateChanged)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY stateChanged)
    // Rows: "userId", "handle", "title", "subtitle", "avatar", "initial".
    Q_PROPERTY(QVariantList results READ results NOTIFY stateChanged)
    // Friend rows as the friends tab shows them.
    Q_PROPERTY(QVariantList matchingFriends READ matchingFriends NOTIFY stateChanged)

public:
    static constexpr qint64 kDebounceMs = 500;
    static constexpr int kMinimumLength = 3;

    FriendSearch(AppServices &services, QObject *parent = nullptr);

    [[nodiscard]] QString text() const { return _text; }
    void setText(const QString &text);
    [[nodiscard]] bool active() const;
    [[nodiscard]] bool searching() const { return _searching; }
    [[nodiscard]] bool hasSearched() const { return _hasSearched; }
    [[nodiscard]] QVariantList results() const;
    [[nodiscard]] QVariantList matchingFriends() const;

    Q_INVOKABLE void clear();
    // Opens the profile sheet of the result at this row.
    Q_INVOKABLE void openResult(int row);

signals:
    void textChanged();
    void stateChanged();
    // The sheet's inputs: "userId", "handle", "displayName", "profilePicture".
    void profileRequested(const QVariantMap &person);

private:
    QCoro::Task<> _perform(QString query);

    AppServices &_services;
    QPointer<ClockTimer> _debounce;
    QString _text;
    bool _searching = false;
    bool _hasSearched = false;
    QList<QJsonObject> _results;
};

// A friend as the friends tab and the search's friend part draw it.
[[nodiscard]] QVariantMap friendRow(const FriendInfo &info);

} // namespace tovana
