#pragma once

// A lobby as the page drives it: the controller on the stand-in's parties,
// a scripted meeting of its own (each lobby stands for one person's app),
// the search ping counted on fake players.
#include "parties_fixture.h"

#include "call/video_chat_api.h"
#include "matchmaking/matchmaking_api_provider.h"
#include "party_lobby_controller.h"
#include "party_lobby_session.h"
#include "party_lobby_voice.h"
#include "platform/connectivity.h"
#include "platform/fake_audio_player.h"
#include "platform/scripted_meeting_platform.h"

#include <memory>

namespace tovana::test {

struct PartyLobbyFixture : PartiesFixture
{
    PartyLobbyFixture()
    {
        AudioPlayer::setFactory([this] {
            auto player = std::make_unique<FakeAudioPlayer>();
            QObject::connect(player.get(), &AudioPlayer::stateChanged, &counter, [this](AudioPlayer::State s) {
                if (s.playing)
                    ++pings;
            });
            return player;
        });
        MatchmakingApiProvider::install(std::make_shared<VideoChatApi>(nullptr, &services.clock()));
    }
    ~PartyLobbyFixture()
    {
        lobbies.clear();
        AudioPlayer::setFactory(nullptr);
        MatchmakingApiProvider::install(nullptr);
    }

    struct Lobby
    {
        ScriptedMeetingPlatform meeting;
        std::unique_ptr<PartyLobbyController> controller;
        std::unique_ptr<QSignalSpy> closed;
        std::unique_ptr<QSignalSpy> handedOver;
        std::unique_ptr<QSignalSpy> confirmations;
        PartyLobbyController *operator->() { return controller.get(); }
    };

    // Opens a lobby for whoever is signed in; it has loaded (and, with a
    // party, joined its voice) when this returns.
    Lobby &open(const QString &intent, const QString &partyId = {}, bool waitForVoice = true)
    {
        auto lobby = std::make_unique<Lobby>();
        lobby->controller = std::make_unique<PartyLobbyController>(services.root(), lobby->meeting,
                                                                   Connectivity::instance());
        auto *c = lobby->controller.get();
        c->setIntent(intent);
        c->setPartyId(partyId);
        lobby->closed = std::make_unique<QSignalSpy>(c, &PartyLobbyController::closeRequested);
        lobby->handedOver = std::make_unique<QSignalSpy>(c, &PartyLobbyController::waitingScreenRequested);
        lobby->confirmations = std::make_unique<QSignalSpy>(c, &PartyLobbyController::leaveConfirmationRequested);
        c->start();
        runUntil([&] { return !c->isLoading() || c->isClosed(); });
        if (waitForVoice && c->hasParty())
            runUntil([&] { return c->micAvailable(); });
        lobbies.push_back(std::move(lobby));
        return *lobbies.back();
    }

    // One poll later (3 s of virtual time and the answer).
    void poll(Lobby &lobby)
    {
        QSignalSpy moved(lobby.controller->session(), &PartyLobbySession::changed);
        const int closed = lobby.closed->count();
        const int handed = lobby.handedOver->count();
        services.clock().advance(PartyLobbySession::kPollMs);
        // An answer that changes nothing says nothing: give loopback a moment.
        runUntil(
            [&] { return moved.count() > 0 || lobby.closed->count() > closed || lobby.handedOver->count() > handed; });
        settleFor(300);
    }
    void settleFor(qint64 ms)
    {
        const auto until = services.clock().nowMs() + ms;
        runUntil([&] { return services.clock().nowMs() >= until; });
    }

    [[nodiscard]] QStringList snackTexts() const
    {
        QStringList texts;
        for (const auto &call : snacks)
            texts.append(call.at(0).toString());
        return texts;
    }
    [[nodiscard]] static QVariantMap memberFor(const PartyLobbyController &c, const QString &userId)
    {
        for (const auto &m : c.members())
            if (m.toMap().value(QStringLiteral("userId")).toString() == userId)
                return m.toMap();
        return {};
    }

    QObject counter;
    int pings = 0;
    QSignalSpy snacks{&services.root().toastHub(), &ToastHub::snackBarRequested};
    std::vector<std::unique_ptr<Lobby>> lobbies;
};

} // namespace tovana::test
