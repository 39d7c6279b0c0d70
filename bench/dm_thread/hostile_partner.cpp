// The second account as a hostile client of a running stand-in, for trying
// the running app by hand: it signs its requests with the stand-in's own key
// (the file `tovana-standin` prints at start) and, against the demo account,
//   reactions [count]  puts `count` different emoji (default 3,000) on the
//                      newest message of their conversation;
//   name [MiB] [title] opens a group with them under a name of that many MiB
//                      (default 16), or under `title` when given, and writes in it;
//   cards              writes a call card of an hour's call and approves a
//                      clip nobody asked about, in their conversation.
// Prints what each request was answered.
//   hostile_partner ORIGIN KEY_FILE reactions|name|cards [amount] [title]

#include "standin_backend.h"
#include "token_issuer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {
const auto kDemo = tovana::standin::DemoAccount{}.userId;
const auto kSecond = u"b2c4e6a8-1d3f-4a5b-8c7d-9e0f1a2b3c4d"_s;

struct Client
{
    QString origin;
    QString token;
    QNetworkAccessManager network;

    std::pair<int, QJsonObject> call(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(QUrl(origin + path));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        auto *reply = network.sendCustomRequest(
            request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const auto json = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return {status, json};
    }
    // The one-to-one channel of the two accounts.
    QString directChannel()
    {
        const auto [status, list] = call("GET", u"/dm/channels"_s);
        for (const auto &value : list.value(u"channels"_s).toArray()) {
            const auto channel = value.toObject();
            if (channel.value(u"is_group_chat"_s).toBool())
                continue;
            for (const auto &person : channel.value(u"participants"_s).toArray()) {
                if (person.toObject().value(u"user_id"_s).toString() == kDemo)
                    return channel.value(u"channel_id"_s).toString();
            }
        }
        return call("POST", u"/dm/channel/create"_s,
                    {{u"participant_ids"_s, QJsonArray{kDemo}}, {u"is_group_chat"_s, false}})
            .second.value(u"channel_id"_s)
            .toString();
    }
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const auto args = app.arguments();
    if (args.size() < 4) {
        out << "hostile_partner ORIGIN KEY_FILE reactions|name|cards [amount] [title]\n";
        return 2;
    }
    if (!QFile::exists(args.at(2))) {
        out << "no key at " << args.at(2) << "\n";
        return 1;
    }
    tovana::standin::TokenIssuer issuer;
    issuer.setKey(tovana::standin::TokenIssuer::loadOrCreateKey(args.at(2), false).value_or(QByteArray()));
    Client client;
    client.origin = args.at(1);
    client.token = issuer.issue(kSecond, u"friend@tovana.dev"_s);
    const auto attack = args.at(3);
    const auto channel = client.directChannel();

    if (attack == u"reactions"_s) {
        const int count = args.size() > 4 ? args.at(4).toInt() : 3000;
        const auto messages = client.call("GET", u"/dm/channel/%1/messages"_s.arg(channel)).second;
        const auto target =
            messages.value(u"messages"_s).toArray().first().toObject().value(u"message_id"_s).toString();
        QMap<int, int> answers;
        for (int i = 0; i < count; ++i) {
            const auto path = u"/dm/channel/%1/message/%2/reaction"_s.arg(channel, target);
            ++answers[client.call("POST", path, {{u"emoji"_s, u"r%1"_s.arg(i)}}).first];
        }
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            out << "reactions answered " << it.key() << ": " << it.value() << "\n";
    } else if (attack == u"name"_s) {
        const qsizetype mib = args.size() > 4 ? args.at(4).toLongLong() : 16;
        const QString name = args.size() > 5 ? args.at(5) : QString(mib * 1024 * 1024, u'x');
        const auto [status, group] = client.call(
            "POST", u"/dm/channel/create"_s,
            {{u"participant_ids"_s, QJsonArray{kDemo}}, {u"is_group_chat"_s, true}, {u"name"_s, name}});
        out << "group of a " << name.size() << "-character name answered " << status << "\n";
        if (status == 201) {
            const auto id = group.value(u"channel_id"_s).toString();
            out << "message answered "
                << client.call("POST", u"/dm/channel/%1/message"_s.arg(id), {{u"content"_s, u"Welcome!"_s}}).first
                << "\n";
        }
    } else if (attack == u"cards"_s) {
        for (const auto &content :
             {u"__CALL__{\"call_type\":\"video\",\"status\":\"completed\",\"duration_seconds\":3600}"_s,
              u"__CLIP_APPROVED__clip-nobody-asked-about"_s}) {
            out << content.left(20) << " answered "
                << client.call("POST", u"/dm/channel/%1/message"_s.arg(channel), {{u"content"_s, content}}).first
                << "\n";
        }
    }
    return 0;
}
