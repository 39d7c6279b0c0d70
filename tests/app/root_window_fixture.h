// The real root window over the stand-in, with the demo person signed in.
#pragma once

#include "fake_identity_client.h"
#include "qml_load_helper.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "shell/app_navigator.h"
#include "shell/keyboard_shortcut_manager.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tovana::test {

struct RootWindow
{
    TestServices services; // first: tokens are issued on its clock
    TestBackend backend;
    FakeIdentityGuard identity;
    QmlLoadHelper helper;
    QQuickWindow *window = nullptr;
    QQuickItem *stack = nullptr;

    [[nodiscard]] QQuickItem *top() const
    {
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    [[nodiscard]] QString topName() const { return top() ? top()->objectName() : QString(); }
    [[nodiscard]] bool settled() const { return stack && !stack->property("busy").toBool(); }
    template<typename Pred>
    bool runUntil(Pred done)
    {
        return pumpUntil(services.clock(), done);
    }

    // Signs the demo person in and loads the window with its page stack;
    // false when anything on the way fails.
    bool load()
    {
        identity->signedIn = true;
        identity->idToken = backend->demoToken();
        TaskProbe<void> token(services.root().preferences().saveUserToken(backend->demoToken()));
        TaskProbe<void> id(services.root().preferences().saveUserId(backend->demo().userId));
        TaskProbe<void> storage(StorageService::instance().init());
        if (!token.wait() || !id.wait() || !storage.wait())
            return false;
        KeyboardShortcutManager::resetForTesting();
        AppNavigator::resetForTesting();
        window = qobject_cast<QQuickWindow *>(helper.load(QUrl(QStringLiteral("qrc:/qt/qml/Tovana/App/Main.qml"))));
        if (!window)
            return false;
        stack = itemByName(window->contentItem(), QStringLiteral("pages"));
        return stack != nullptr;
    }
};

} // namespace tovana::test
