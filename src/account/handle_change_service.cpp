/*
 * Sends a username change to the backend and sorts the answer into one HandleChangeOutcome with a
 * text for the person. A success is also written to the settings and announced through
 * handleChanged. The service is a named child of the composition root, found or created by of, so
 * it outlives the screens that ask but ends with the root.
 */
#include "handle_change_service.h"

#include "username_rules.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "foundation/user_service.h"
#include "platform/clock.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcHandleChange, "tovana.account.handle")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kHandleChangeServiceName = u"tovana.handleChangeService"_s;
}

HandleChangeService::HandleChangeService(AppServices &services)
    : QObject(&services)
    , _services(services)
{
    setObjectName(kHandleChangeServiceName);
}

// The object name set in the constructor is what this lookup finds. A new service is parented to
// the root, which deletes it, so the reference is valid only as long as the root.
HandleChangeService &HandleChangeService::of(AppServices &services)
{
    if (auto *existing = services.findChild<HandleChangeService *>(kHandleChangeServiceName,
                                                                   Qt::FindDirectChildrenOnly))
        return *existing;
    return *new HandleChangeService(services);
}

QCoro::Task<HandleChangeOutcome> HandleChangeService::change(QString handle)
{
    QPointer<HandleChangeService> self(this);
    // Both references are taken before the wait and used only after self is checked. As a child of
    // the root, a living self means the root still stands.
    auto &preferences = _services.preferences();
    auto &clock = _services.clock();
    HandleChangeOutcome outcome;
    try {
        UserService users;
        const auto answer = co_await users.setHandle(UserService::Context(), handle);
        // The kind keeps its default, Failed, on this path.
        if (!answer) {
            // Signed out: nothing was sent.
            outcome.error = u"Something went wrong. Try again."_s;
            co_return outcome;
        }
        const auto &result = *answer;
        // The order decides when several marks are set: an answer that is both taken and has a
        // cooldown end is reported as Taken.
        if (result.success) {
            outcome.kind = HandleChangeOutcome::Kind::Changed;
            // The backend's form of the handle wins over the one typed, which is used only when
            // the answer has none.
            outcome.handle = result.handle.value_or(handle);
            // The root (and this service with it) can end while the backend
            // answers: nothing of it is left to store into.
            if (!self)
                co_return outcome;
            // One UTC time serves both the stored date and the signal, so open editors and the
            // settings agree.
            const auto at = clock.now().toUTC();
            preferences.setString(QString::fromLatin1(kHandleKey), outcome.handle);
            preferences.setString(QString::fromLatin1(kChangeDateKey), username::storedTime(at));
            qCInfo(lcHandleChange) << "username changed";
            // Emitted after both settings are written, so a receiver that reads them finds the new
            // values.
            Q_EMIT self->handleChanged(outcome.handle, at);
        } else if (result.isTaken) {
            outcome.kind = HandleChangeOutcome::Kind::Taken;
            outcome.error = result.error.value_or(u"This username is already taken"_s);
        } else if (result.cooldownEnd) {
            outcome.kind = HandleChangeOutcome::Kind::Cooldown;
            outcome.error = result.error.value_or(u"Username change cooldown active"_s);
        } else {
            outcome.kind = HandleChangeOutcome::Kind::Refused;
            outcome.error = result.error.value_or(u"Username update failed"_s);
        }
    } catch (const std::exception &error) {
        qCWarning(lcHandleChange) << "username change failed:" << error.what();
        outcome.kind = HandleChangeOutcome::Kind::Failed;
        outcome.error = u"Something went wrong. Try again."_s;
    }
    co_return outcome;
}

} // namespace tovana
