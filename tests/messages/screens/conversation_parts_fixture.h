#pragma once

#include "parties_fixture.h"

#include "messages/dm_records.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tovana::test {

// The demo account signed in against the stand-in, with the channel it has
// with the second account (or a group of three) as the thread would be
// opened: ids and names from the channel's participants.
struct ConversationPartsFixture : PartiesFixture
{
    ConversationPartsFixture() { signInAsDemo(); }

    [[nodiscard]] QString me() { return backend->demo().userId; }
    [[nodiscard]] QString other() { return backend->second().userId; }

    // Has neither a name nor a group flag, so a title can only come from the participants. The
    // demo account is listed among them, as in the group.
    [[nodiscard]] DMChannel direct()
    {
        return DMChannel::fromJson(QJsonObject{
            {QStringLiteral("channel_id"), QStringLiteral("ch-direct")},
            {QStringLiteral("channel_arn"), QStringLiteral("arn:aws:chime:channel/ch-direct")},
            {QStringLiteral("participants"),
             QJsonArray{person(me(), QStringLiteral("Demo User")), person(other(), QStringLiteral("Riley Friend"))}},
        });
    }
    [[nodiscard]] DMChannel group()
    {
        return DMChannel::fromJson(QJsonObject{
            {QStringLiteral("channel_id"), QStringLiteral("ch-group")},
            {QStringLiteral("channel_arn"), QStringLiteral("arn:aws:chime:channel/ch-group")},
            {QStringLiteral("name"), QStringLiteral("Hiking crew")},
            {QStringLiteral("is_group_chat"), true},
            {QStringLiteral("participants"),
             QJsonArray{person(me(), QStringLiteral("Demo User")), person(other(), QStringLiteral("Riley Friend")),
                        person(QStringLiteral("u-3"), QStringLiteral("Jo"))}},
        });
    }
    static QJsonObject person(const QString &id, const QString &name)
    {
        return {{QStringLiteral("user_id"), id}, {QStringLiteral("display_name"), name}};
    }
    // Matches any part of the path, so a short piece also counts longer paths that contain it.
    [[nodiscard]] int requestsTo(const QString &pathPart)
    {
        int count = 0;
        for (const auto &request : backend.http().requests())
            count += request.path.contains(pathPart) ? 1 : 0;
        return count;
    }
    [[nodiscard]] QStringList snackBarTexts() const
    {
        QStringList texts;
        for (const auto &call : snackBars)
            texts.append(call.at(0).toString());
        return texts;
    }

    // Members are initialised before the constructor's body runs, so snack bars raised while
    // signing in are recorded too.
    QSignalSpy snackBars{&services.root().toastHub(), &ToastHub::snackBarRequested};
};

} // namespace tovana::test
