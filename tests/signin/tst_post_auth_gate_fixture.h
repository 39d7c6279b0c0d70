#pragma once

#include "../shell/shell_fixture.h"
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"

#include "routes_signin.h"
#include "routes_users.h"

#include "foundation/preferences.h"
#include "platform/secure_store.h"
#include "shell/app_navigator.h"

#include <QTest>

namespace tovana::test {

// A stand-in backend, recorded analytics, a navigator that starts on "Home"
// and helpers for the stored session.
struct GateFixture
{
    // Stores token and user id together, since the gate needs both, and waits for each write so
    // that code started next finds them.
    void signIn()
    {
        TaskProbe<void> token(Preferences::instance().saveUserToken(backend->demoToken()));
        QVERIFY(token.wait());
        TaskProbe<void> id(Preferences::instance().saveUserId(backend->demo().userId));
        QVERIFY(id.wait());
    }
    [[nodiscard]] std::optional<QString> stored(const QString &key) const
    {
        return Preferences::instance().getString(key);
    }
    [[nodiscard]] std::optional<QString> storedToken() const
    {
        // Reads the secure store directly, bypassing Preferences, to see what was really kept.
        TaskProbe<std::optional<QString>> read(SecureStore::instance().read(QStringLiteral("user_token")));
        read.wait();
        return read.result();
    }
    [[nodiscard]] standin::SigninArea &signin() { return *backend->area<standin::SigninArea>(); }
    [[nodiscard]] standin::UsersArea &users() { return *backend->area<standin::UsersArea>(); }
    [[nodiscard]] QStringList pages() const { return shell.pages(); }
    // Needs at least one route on the stack, as constLast() must not be called on an empty list.
    [[nodiscard]] QVariantMap topArguments() const { return AppNavigator::instance().routes().constLast().arguments; }

    TestBackend backend;
    ShellFixture shell;
};

} // namespace tovana::test
