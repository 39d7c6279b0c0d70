#pragma once

#include "intake/intake_answer.h"
#include "intake/intake_wizard_state.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "foundation/toast_hub.h"
#include "routes_intake.h"
#include "routes_matching.h"
#include "shell/app_navigator.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QSignalSpy>

#include <memory>

namespace tovana::test {

// The demo person signed in against the stand-in, with the questionnaire's
// route pushed for its result the way the connect screen pushes it.
struct IntakeWizardFixture
{
    TestServices services;
    TestBackend backend;
    std::shared_ptr<AppNavigator> navigator = std::make_shared<AppNavigator>(nullptr);
    std::unique_ptr<TaskProbe<QVariant>> route;
    QSignalSpy snacks{&services.root().toastHub(), &ToastHub::snackBarRequested};

    IntakeWizardFixture()
    {
        services.root().setNavigator(navigator);
        navigator->attach(QStringLiteral("ChatHomeWrapper"));
        TaskProbe<void> token(Preferences::instance().saveUserToken(backend->demoToken()));
        TaskProbe<void> user(Preferences::instance().saveUserId(backend->demo().userId));
        TaskProbe<void> storage(StorageService::instance().init());
        token.wait();
        user.wait();
        storage.wait();
        services.startAnalytics();
    }

    [[nodiscard]] QString userId() const { return const_cast<IntakeWizardFixture *>(this)->backend->demo().userId; }
    standin::IntakeArea &intake() { return *backend->area<standin::IntakeArea>(); }
    standin::MatchingArea &matching() { return *backend->area<standin::MatchingArea>(); }
    Preferences &prefs() { return services.root().preferences(); }

    // A wizard on its own route, started and loaded.
    std::unique_ptr<IntakeWizardState> open(const QString &origin, int phase)
    {
        route = std::make_unique<TaskProbe<QVariant>>(
            navigator->pushForResult(QString::fromLatin1(IntakeWizardState::kPageName)));
        auto wizard = std::make_unique<IntakeWizardState>();
        wizard->setServices(&services.root());
        wizard->setOrigin(origin);
        wizard->setPhase(phase);
        wizard->start();
        pumpUntil(services.clock(), [&] { return wizard->isReady(); });
        return wizard;
    }
    bool until(const std::function<bool()> &done) { return pumpUntil(services.clock(), done); }
    void settle(int virtualMs = 200) { QVERIFY(advanceInSteps(services.clock(), virtualMs, 10)); }
    [[nodiscard]] QStringList requestPaths() { return pathsOf(backend.http().requests()); }
    static QStringList pathsOf(const QList<standin::Request> &requests)
    {
        QStringList out;
        for (const auto &r : requests)
            out.append(QString::fromLatin1(r.method) + u' ' + r.path);
        return out;
    }
    [[nodiscard]] QList<QVariantMap> events(const QString &key)
    {
        return services.analytics().propertiesOf(MixpanelAnalyticsService::formatEventName(key));
    }
    [[nodiscard]] QStringList snackTexts() const
    {
        QStringList out;
        for (const auto &call : snacks)
            out.append(call.at(0).toString());
        return out;
    }
};

} // namespace tovana::test
