#pragma once

#include "conversation_parts_fixture.h"
#include "routes_calls.h"
#include "routes_direct_messages.h"
#include "routes_video_matchmaking.h"

#include "call_service.h"

#include "messages/structured_message.h"
#include "platform/detach.h"
#include "platform/incoming_call_source.h"

#include <QLoggingCategory>

namespace tovana::test {

// The demo account signed in against the stand-in with a call service on
// the root, fed by a fake incoming-call source, the navigator on its home.
struct CallFixture : ConversationPartsFixture
{
    CallFixture()
    {
        calls = std::make_shared<CallService>(services.root(), source);
        services.root().setCallService(calls);
        calls->init();
    }
    ~CallFixture() { services.root().setCallService(nullptr); }

    [[nodiscard]] standin::CallsArea &area() { return *backend->area<standin::CallsArea>(); }
    [[nodiscard]] standin::DirectMessagesArea &messages() { return *backend->area<standin::DirectMessagesArea>(); }
    [[nodiscard]] static QString sam() { return standin::VideoMatchmakingArea::kScriptedPartnerId; }

    // The "__CALL__" messages of that channel, oldest first.
    [[nodiscard]] QList<StructuredMessage::CallEvent> callMessages(const QString &channelId)
    {
        QList<StructuredMessage::CallEvent> events;
        for (const auto &message : messages().channels.value(channelId).messages) {
            if (const auto event = StructuredMessage::callEvent(message.value(QStringLiteral("content")).toString()))
                events.append(*event);
        }
        return events;
    }

    // Starts a call from the demo account and waits until it rings.
    QString call(const QString &calleeId, const QString &channelId, const QString &type = CallApiService::kVideo)
    {
        static const QLoggingCategory category("tovana.test.calls");
        detach(calls->initiateCall(QString(), QStringLiteral("Sam Stone"), calleeId, channelId, type), category);
        if (!runUntil([&] { return !calls->outgoingCallId().isEmpty(); }))
            return {};
        return calls->outgoingCallId();
    }

    FakeIncomingCallSource source;
    std::shared_ptr<CallService> calls;
};

} // namespace tovana::test
