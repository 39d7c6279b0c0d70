#pragma once

#include "dm_conversation_fixture.h"
#include "dm_inbox_controller.h"

#include "platform/desktop_background.h"
#include "shell/app_navigator.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

namespace tovana::test {

// The demo person with their seeded inbox: the second account (cards, then
// a greeting), Sam (a party invite, unread) and a group of three.
struct InboxFixture : DmConversationFixture
{
    InboxFixture()
    {
        area().samAnswers = false;
        area().seedConversations();
        area().seedInbox();
        signInAsDemo();
        services.root().navigator()->attach(QStringLiteral("ChatHomeWrapper"));
    }

    std::unique_ptr<DmInboxController> open(const QVariantList &contacts = {})
    {
        auto inbox = std::make_unique<DmInboxController>();
        inbox->setServices(&services.root());
        inbox->setDesktopBackground(&background);
        inbox->setProperty("contacts", contacts);
        inbox->start();
        // Loaded and listening: the socket's attempt ends before the fixture.
        if (!runUntil([&] { return !inbox->loading() && socket().isConnected(); }))
            qWarning("the inbox did not load");
        return inbox;
    }
    [[nodiscard]] QStringList titles(const DmInboxController &inbox) const
    {
        QStringList titles;
        for (const auto &row : inbox.channels()->rows())
            titles.append(row.title);
        return titles;
    }
    [[nodiscard]] int row(const DmInboxController &inbox, const QString &title) const
    {
        return int(titles(inbox).indexOf(title));
    }
    [[nodiscard]] AppNavigator &navigator() { return *services.root().navigator(); }
    [[nodiscard]] QStringList paths()
    {
        QStringList paths;
        for (const auto &request : backend.http().requests())
            paths.append(request.path);
        return paths;
    }

    DesktopBackground background;
};

} // namespace tovana::test
