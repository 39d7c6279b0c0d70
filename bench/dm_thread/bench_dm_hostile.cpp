// A partner who means harm, through the fields and counts a second account
// controls, against the person's inbox and open conversation. Two attacks:
//   reactions [count]  the partner puts `count` different emoji on one
//                      message of the open conversation (default 3,000),
//                      then the person closes it and opens it again;
//   name [MiB]         the partner opens a group with the person under a
//                      name of that many MiB (default 16) and writes in it.
// Each goes through the stand-in's routes as the partner's client would; with
// --stored the stand-in's own limits are passed by, as from a backend that
// keeps none, which shows what the app itself reads and draws. Against an
// in-process stand-in in a resizable window drawn by the software renderer;
// the stand-in's and the partner's work run on the same thread, so the block
// figures are an upper bound for the app's (the longest events of each are
// listed apart). Prints the longest the GUI thread went without handling
// events (goal: none over 100 ms) and the resident memory before the app
// learns of the attack, once it settled, and after the conversation closed
// or opened again (goal: within 50 MB).
//   QT_QPA_PLATFORM=offscreen bench_dm_hostile reactions|name [amount] [--stored]

#include "dm_conversation_controller.h"
#include "dm_inbox_controller.h"
#include "dm_message_list_model.h"

#include "foundation/preferences.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "platform/connectivity.h"
#include "qml_load_helper.h"
#include "routes_direct_messages.h"
#include "shell/app_navigator.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "bench_figures.h"
#include "inbox_host.h"
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <malloc.h>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using namespace tovana::bench;

namespace {

// Keeps the longest single event of the app's and of the stand-in's.
class TimedApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;
    bool timing = false;
    double longestAppMs = 0;
    QString longestApp;
    double longestStandinMs = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || _depth > 0)
            return QGuiApplication::notify(receiver, event);
        ++_depth;
        QElapsedTimer wall;
        wall.start();
        const bool standin = handledByStandin(receiver);
        const auto what = u"%1 \"%2\" event %3"_s.arg(QString::fromLatin1(receiver->metaObject()->className()),
                                                      receiver->objectName(), QString::number(int(event->type())));
        const bool handled = QGuiApplication::notify(receiver, event);
        --_depth;
        const double ms = double(wall.nsecsElapsed()) / 1e6;
        if (standin) {
            longestStandinMs = std::max(longestStandinMs, ms);
        } else if (ms > longestAppMs) {
            longestAppMs = ms;
            longestApp = what;
        }
        return handled;
    }

private:
    int _depth = 0;
};

// The GUI thread's longest stretch without running a 1 ms timer, while the
// virtual clock follows real time.
class BlockWatch
{
public:
    explicit BlockWatch(ManualClock &clock)
    {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this, &clock] {
            const auto now = _wall.nsecsElapsed();
            worstMs = std::max(worstMs, double(now - _last) / 1e6);
            clock.advanceInLoop(std::max<qint64>(1, (now - _last) / 1'000'000));
            _last = now;
        });
    }
    void start()
    {
        worstMs = 0;
        _wall.start();
        _last = 0;
        _timer.start();
    }
    void stop() { _timer.stop(); }
    double worstMs = 0;

private:
    QTimer _timer;
    QElapsedTimer _wall;
    qint64 _last = 0;
};

double settledMb()
{
    QTest::qWait(1500);
    malloc_trim(0);
    return residentMb();
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TimedApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"*.debug=false\ntovana.*.info=false\ntovana.*.warning=false"_s);
    QStringList args = app.arguments().mid(1);
    const bool stored = args.removeAll(u"--stored"_s) > 0;
    const auto attack = args.value(0, u"reactions"_s);
    const bool names = attack == u"name"_s;
    const int amount = args.size() > 1 ? args.at(1).toInt() : (names ? 16 : 3000);
    QTextStream out(stdout);

    TestServices services;
    TestBackend backend;
    auto *area = signInForMessages(services, backend);
    const auto me = backend->demo().userId;
    const auto partner = backend->second().userId;
    auto &direct = area->directChannel(me, partner);
    const auto target = area->post(direct, partner, u"Hi!"_s).value(u"message_id"_s).toString();
    const auto channelId = direct.channelId;

    // The partner's client.
    QObject partnerSide;
    partnerSide.setObjectName(u"partner"_s);
    auto *network = new QNetworkAccessManager(&partnerSide);
    const auto partnerCall = [&](const QString &path, const QJsonObject &body) {
        QNetworkRequest request(QUrl(backend.http().origin() + path));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", "Bearer " + backend->secondToken().toUtf8());
        return network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    };

    QmlLoadHelper qml;
    const auto host = openInbox(qml, services, out);
    if (!host)
        return 1;
    auto *pages = host->pages;
    auto *inbox = host->inbox;
    auto *inboxController = host->controller;
    const auto currentPage = [&] { return pages->property("currentItem").value<QQuickItem *>(); };
    // Opens the direct conversation; the time until its rows are shown.
    DmConversationController *controller = nullptr;
    const auto openConversation = [&]() -> double {
        QElapsedTimer opening;
        opening.start();
        inboxController->openChannel(0);
        QTest::qWaitFor([&] { return currentPage() && currentPage() != inbox; }, 5000);
        controller = currentPage() ? currentPage()->property("controller").value<DmConversationController *>()
                                   : nullptr;
        if (!controller)
            return -1;
        pumpUntil(
            services.clock(), [&] { return !controller->loading() && controller->messages()->count() > 0; }, 10'000);
        return double(opening.nsecsElapsed()) / 1e6;
    };
    const auto closeConversation = [&] {
        QPointer<QQuickItem> closing(currentPage());
        AppNavigator::instance().pop();
        QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !closing && !pages->property("busy").toBool();
            },
            10'000);
    };

    BlockWatch watch(services.clock());
    int sent = 0;
    int answered = 0;
    std::function<void()> next;
    bool partnerStopped = false;
    out << "dm_hostile: " << (stored ? "stored past the stand-in's limits" : "through the stand-in's routes") << "\n";

    if (!names) {
        if (openConversation() < 0) {
            out << "the conversation did not open\n";
            return 1;
        }
        const double before = settledMb();
        watch.start();
        app.timing = true;
        int accepted = 0;
        if (stored) {
            QJsonArray reactions;
            for (int i = 0; i < amount; ++i)
                reactions.append(QJsonObject{{u"emoji"_s, u"r%1"_s.arg(i)}, {u"user_ids"_s, QJsonArray{partner}}});
            for (auto &message : area->channels[channelId].messages) {
                if (message.value(u"message_id"_s).toString() == target)
                    message.insert(u"reactions"_s, reactions);
            }
            accepted = amount;
            const QJsonObject frame{{u"type"_s, u"REACTIONS_CHANGED"_s},
                                    {u"channel_id"_s, channelId},
                                    {u"message_id"_s, target},
                                    {u"user_id"_s, partner}};
            area->socket().pushTo(me, QJsonDocument(frame).toJson(QJsonDocument::Compact));
        } else {
            // A few requests in flight at a time, as a script would; what is
            // still in flight when the wait gives up goes with the partner.
            next = [&] {
                if (sent >= amount)
                    return;
                auto *reply = partnerCall(u"/dm/channel/%1/message/%2/reaction"_s.arg(channelId, target),
                                          {{u"emoji"_s, u"r%1"_s.arg(sent++)}});
                QObject::connect(reply, &QNetworkReply::finished, &partnerSide, [&, reply] {
                    if (partnerStopped)
                        return;
                    ++answered;
                    accepted += reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 ? 1 : 0;
                    reply->deleteLater();
                    next();
                });
            };
            for (int i = 0; i < 6; ++i)
                next();
            QTest::qWaitFor([&] { return answered >= amount; }, 300'000);
            if (answered < amount)
                out << "  the partner gave up after " << answered << " answers\n";
            partnerStopped = true;
            delete network;
        }
        QTest::qWait(3000);
        watch.stop();
        app.timing = false;
        const double settled = settledMb();
        // By the roles' names: the same bench measures a tree without the count.
        auto *model = controller->messages();
        const auto role = [model](const QByteArray &name) { return model->roleNames().key(name, -1); };
        const int chips = model->data(model->index(0), role("reactions")).toList().size();
        out << "  reactions: " << amount << " sent, " << accepted << " taken; the message shows " << chips
            << " chips and +" << model->data(model->index(0), role("reactionsMore")).toInt() << "\n";
        out << "  arriving: GUI thread blocked at most " << ms(watch.worstMs) << " ms (goal <= 100); longest app event "
            << ms(app.longestAppMs) << " ms (" << app.longestApp << "), longest stand-in event "
            << ms(app.longestStandinMs) << " ms\n";
        out << "  resident memory: " << ms(before) << " MB before, " << ms(settled) << " MB settled (+"
            << ms(settled - before) << " MB, goal <= 50)\n";
        closeConversation();
        const double closed = settledMb();
        app.longestAppMs = 0;
        watch.start();
        app.timing = true;
        const double openMs = openConversation();
        QTest::qWait(1000);
        watch.stop();
        app.timing = false;
        const double reopened = settledMb();
        out << "  opened again: shown after " << ms(openMs) << " ms, GUI thread blocked at most " << ms(watch.worstMs)
            << " ms (goal <= 100); resident memory " << ms(closed) << " MB closed, " << ms(reopened)
            << " MB open again (+" << ms(reopened - closed) << " MB)\n";
    } else {
        const QString name(qsizetype(amount) * 1024 * 1024, u'x');
        QString groupId;
        if (stored) {
            standin::DirectMessagesArea::Channel group;
            group.channelId = u"hostile-group"_s;
            group.channelArn = u"arn:aws:chime:us-east-1:000000000000:app-instance/tovana-standin/channel/"_s
                               + group.channelId;
            group.name = name;
            group.isGroupChat = true;
            group.participants = {partner, me};
            area->channels.insert(group.channelId, group);
            groupId = group.channelId;
        } else {
            auto *reply = partnerCall(
                u"/dm/channel/create"_s,
                {{u"participant_ids"_s, QJsonArray{me}}, {u"is_group_chat"_s, true}, {u"name"_s, name}});
            QTest::qWaitFor([&] { return reply->isFinished(); }, 60'000);
            const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            groupId = QJsonDocument::fromJson(reply->readAll()).object().value(u"channel_id"_s).toString();
            out << "  the group's creation answered " << status << "\n";
            delete reply;
            if (groupId.isEmpty()) {
                // Refused: the partner makes it under a name of a name's length.
                reply = partnerCall(
                    u"/dm/channel/create"_s,
                    {{u"participant_ids"_s, QJsonArray{me}}, {u"is_group_chat"_s, true}, {u"name"_s, name.left(100)}});
                QTest::qWaitFor([&] { return reply->isFinished(); }, 60'000);
                groupId = QJsonDocument::fromJson(reply->readAll()).object().value(u"channel_id"_s).toString();
                delete reply;
            }
        }
        const double before = settledMb();
        const int rowsBefore = inboxController->channels()->count();
        watch.start();
        app.timing = true;
        area->post(area->channels[groupId], partner, u"Welcome!"_s);
        QTest::qWaitFor([&] { return inboxController->channels()->count() > rowsBefore; }, 60'000);
        QTest::qWait(3000);
        watch.stop();
        app.timing = false;
        const double settled = settledMb();
        out << "  group name of " << name.size() << " characters: the inbox lists "
            << inboxController->channels()->count() << " conversations\n";
        out << "  arriving: GUI thread blocked at most " << ms(watch.worstMs) << " ms (goal <= 100); longest app event "
            << ms(app.longestAppMs) << " ms (" << app.longestApp << "), longest stand-in event "
            << ms(app.longestStandinMs) << " ms\n";
        out << "  resident memory: " << ms(before) << " MB before, " << ms(settled) << " MB settled (+"
            << ms(settled - before) << " MB, goal <= 50)\n";
    }
    out.flush();
    Connectivity::setInstance(nullptr);
    return 0;
}
