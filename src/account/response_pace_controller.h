#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The reply pace: a level from 0 ("Very Brief") to 3 ("Detailed") kept in
// the backend's user preferences, with a local copy of the last level the
// backend confirmed. One save runs at a time; a level chosen meanwhile is
// sent when it ends, and only the latest such level. A refused save is
// reported and the last confirmed level shows again.
class ResponsePaceController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(int level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString levelName READ levelName NOTIFY levelChanged)
    Q_PROPERTY(QString levelDescription READ levelDescription NOTIFY levelChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
public:
    static constexpr int kDefaultLevel = 2;
    static constexpr qint64 kRequestTimeoutMs = 15'000;

    explicit ResponsePaceController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] int level() const { return _level; }
    [[nodiscard]] QString levelName() const { return nameOf(_level); }
    [[nodiscard]] QString levelDescription() const;
    [[nodiscard]] bool isSaving() const { return _isSaving; }
    [[nodiscard]] Q_INVOKABLE static QString nameOf(int level);

    Q_INVOKABLE void load();
    // The slider moved to a stop (rounded and kept within 0 to 3).
    Q_INVOKABLE void choose(double value);

    QCoro::Task<> loadLevel();
    // Ends when this save and any it queued have run.
    QCoro::Task<> saveLevel(int level);

Q_SIGNALS:
    void servicesChanged();
    void levelChanged();
    void isSavingChanged();

private:
    QCoro::Task<std::optional<int>> _getPreferencesFromApi();
    // Whether the backend took the level (a 2xx answer).
    QCoro::Task<bool> _put(int level);
    void _show(int level);
    void _setSaving(bool saving);

    QPointer<AppServices> _services;
    int _level = kDefaultLevel;
    // The level the backend holds as far as we know.
    int _confirmedLevel = kDefaultLevel;
    bool _isSaving = false;
    std::optional<int> _pendingLevel;
};

} // namespace tovana
