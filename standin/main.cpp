// tovana-standin: the local stand-in backend that `scripts/run` starts for the app.
#include "routes_clips.h"
#include "routes_direct_messages.h"
#include "routes_friends.h"
#include "routes_identity.h"
#include "routes_past_sessions.h"
#include "routes_video_matchmaking.h"
#include "routes_video_rooms.h"
#include "standin_backend.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTextStream>

using namespace Qt::StringLiterals;

// The signing key is set before the backend listens, so no request can arrive while there is no
// key to sign or check tokens with. The areas are seeded after listen() but before exec():
// connections are only handled once the event loop runs, so the first client already finds the
// seeded data. Each start-up failure prints its reason to stderr and returns 1.
int main(int argc, char *argv[])
{
    // A window-less GUI application: the scripted partner's video pattern
    // draws its name with fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is picked while this object is constructed, so the environment variable
    // has to be set before it.
    QGuiApplication app(argc, argv);
    // AppDataLocation ends in the application name, so the default data folder below depends on
    // this being set first.
    QCoreApplication::setApplicationName(u"tovana-standin"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Local stand-in for the Tovana backend"_s);
    parser.addHelpOption();
    QCommandLineOption portOption(u"port"_s, u"Port to listen on (loopback only)."_s, u"port"_s, u"8765"_s);
    parser.addOption(portOption);
    QCommandLineOption dataOption(
        u"data-dir"_s, u"Folder of the stand-in's own files (default: its folder under XDG_DATA_HOME)."_s, u"folder"_s);
    parser.addOption(dataOption);
    QCommandLineOption rotateOption(
        u"rotate-signing-key"_s,
        u"Make a new token signing key before starting: every token issued earlier is refused (401)."_s);
    parser.addOption(rotateOption);
    QCommandLineOption partnerOption(
        u"no-scripted-partner"_s,
        u"Leave a person alone in a meeting (by default a scripted partner joins, camera on, and answers chat)."_s);
    parser.addOption(partnerOption);
    QCommandLineOption matchAfterOption(
        u"scripted-match-after"_s,
        u"Milliseconds someone searches alone before the scripted partner is matched with them (negative: never)."_s,
        u"ms"_s);
    parser.addOption(matchAfterOption);
    // Prints the help or an error and exits the process by itself on --help or an unknown option.
    parser.process(app);

    tovana::standin::StandinBackend backend;
    const QString dataDir = parser.isSet(dataOption)
                                ? parser.value(dataOption)
                                : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString keyPath = dataDir + u"/signing.key"_s;
    const auto key = tovana::standin::TokenIssuer::loadOrCreateKey(keyPath, parser.isSet(rotateOption));
    if (!key) {
        QTextStream(stderr) << "tovana-standin: cannot write the signing key file " << keyPath << "\n";
        return 1;
    }
    backend.tokens().setKey(*key);
    if (!backend.listen(parser.value(portOption).toUShort())) {
        QTextStream(stderr) << "tovana-standin: cannot listen on port " << parser.value(portOption) << "\n";
        return 1;
    }
    QTextStream(stdout) << "tovana-standin listening on " << backend.origin() << Qt::endl;
    // area() can return null, so each area is set up only when the backend has it.
    if (auto *messages = backend.area<tovana::standin::DirectMessagesArea>()) {
        messages->seedConversations();
        messages->seedInbox();
        QTextStream(stdout) << "Messaging socket: " << messages->socket().endpoint() << Qt::endl;
    }
    if (parser.isSet(matchAfterOption)) {
        bool ok = false;
        const qint64 afterMs = parser.value(matchAfterOption).toLongLong(&ok);
        // ok tells text such as "5s" from a real 0, since toLongLong() returns 0 for both. A value
        // of -1 passes, as negative numbers have a meaning here.
        if (!ok) {
            QTextStream(stderr) << "tovana-standin: --scripted-match-after takes a number of milliseconds\n";
            return 1;
        }
        // Without the option, the area keeps its own default waiting time.
        if (auto *matching = backend.area<tovana::standin::VideoMatchmakingArea>())
            matching->scriptedPartnerAfterMs = afterMs;
    }
    if (auto *friends = backend.area<tovana::standin::FriendsArea>()) {
        friends->seedRequestFromSam();
        friends->seedRequestsBothWays();
        // The two app instances of a try-out can invite each other to a party.
        friends->makeFriends(backend.demo().userId, backend.second().userId);
    }
    if (auto *rooms = backend.area<tovana::standin::VideoRoomsArea>()) {
        // The option is a negative one, so its value is inverted: when it is absent, isSet() is
        // false and partners are on.
        rooms->meetingRelay().setScriptedPartners(!parser.isSet(partnerOption));
        // Also builds one media engine right away, so the first partner to join can take it
        // instead of waiting for a new one.
        rooms->meetingRelay().setScriptedPartnerMedia(true);
        QTextStream(stdout) << "Meeting relay: " << rooms->meetingRelay().url().toString() << Qt::endl;
        // Past calls for the match history, with clips of the latest one.
        const auto latest = rooms->seedPastRooms();
        // The clips belong to the room that seedPastRooms() just returned, so the rooms have to be
        // seeded first.
        if (auto *clips = backend.area<tovana::standin::ClipsArea>())
            clips->seedSessionClips(latest);
    }
    if (auto *past = backend.area<tovana::standin::PastSessionsArea>())
        past->seedChatThread();
    QTextStream(stdout) << "Token signing key: " << keyPath
                        << (parser.isSet(rotateOption) ? " (new: earlier tokens are refused)" : "") << Qt::endl;
    QTextStream(stdout) << "Demo account: " << backend.demo().email << " / "
                        << tovana::standin::IdentityArea::kDemoPassword << Qt::endl;
    QTextStream(stdout) << "Second account: " << backend.second().email << " / "
                        << tovana::standin::IdentityArea::kDemoPassword << Qt::endl;
    // Runs until the application quits. The backend was declared after app, so it is destroyed
    // before it.
    return app.exec();
}
