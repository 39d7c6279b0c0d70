/*
 * Keeps a nested count of suspensions, shared by C++ and QML through one instance. Each suspend
 * adds one to the count and one "video_room" entry to the reasons, and each resume takes one of
 * both away, so the count and the list length stay equal.
 */
#include "keyboard_shortcut_manager.h"

#include "platform/service_parts.h"

#include <QLoggingCategory>
#include <QQmlEngine>

Q_LOGGING_CATEGORY(lcShortcuts, "tovana.shell.shortcuts")

using namespace Qt::StringLiterals;

namespace tovana {

KeyboardShortcutManager &KeyboardShortcutManager::instance()
{
    return ServiceParts::current().get<KeyboardShortcutManager>(
        [] { return std::unique_ptr<KeyboardShortcutManager>(new KeyboardShortcutManager()); });
}

KeyboardShortcutManager *KeyboardShortcutManager::create(QQmlEngine *, QJSEngine *)
{
    auto *manager = &instance();
    // ServiceParts owns the instance; without this the QML engine would take ownership and delete
    // it.
    QQmlEngine::setObjectOwnership(manager, QQmlEngine::CppOwnership);
    return manager;
}

void KeyboardShortcutManager::resetForTesting()
{
    auto &manager = instance();
    manager._suspendCount = 0;
    manager._suspendReasons.clear();
    Q_EMIT manager.suspendCountChanged();
}

void KeyboardShortcutManager::suspendShortcuts()
{
    ++_suspendCount;
    _suspendReasons.append(u"video_room"_s);
    qCDebug(lcShortcuts).noquote() << u"[KeyboardShortcutManager] Suspended (count: %1, reasons: %2)"_s
                                          .arg(_suspendCount)
                                          .arg(_suspendReasons.join(u", "_s));
    Q_EMIT suspendCountChanged();
}

void KeyboardShortcutManager::resumeShortcuts()
{
    // A surplus resume is ignored without a signal, so the count cannot fall below zero and cancel
    // a later suspend.
    if (_suspendCount == 0)
        return;
    --_suspendCount;
    _suspendReasons.removeOne(u"video_room"_s);
    qCDebug(lcShortcuts).noquote() << u"[KeyboardShortcutManager] Resumed (count: %1)"_s.arg(_suspendCount);
    Q_EMIT suspendCountChanged();
}

} // namespace tovana
