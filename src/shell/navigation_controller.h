#pragma once

#include "foundation/navigation_service.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

// The side menu's observable state: statistics, intake progress, loading.
class NavigationState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void setUserStats(std::optional<UserStats> stats);
    void setOnboardingProgress(std::optional<OnboardingProgress> progress);
    void setLoading(bool loading);
    // Handing over the recent sessions or the rated flag only notifies.
    void touch() { Q_EMIT changed(); }

    [[nodiscard]] const std::optional<UserStats> &userStats() const { return _userStats; }
    [[nodiscard]] const std::optional<OnboardingProgress> &onboardingProgress() const { return _onboardingProgress; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }

Q_SIGNALS:
    void changed();

private:
    std::optional<UserStats> _userStats;
    std::optional<OnboardingProgress> _onboardingProgress;
    bool _isLoading = false;
};

// The "Menu" panel's controller: reloads the navigation data each time the
// menu opens and opens the four entries' screens.
class NavigationController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    // Built when the menu opens, in the interface language of that moment.
    Q_PROPERTY(QVariantList menuItems READ menuItems CONSTANT)
public:
    explicit NavigationController(QObject *parent = nullptr);
    ~NavigationController() override;

    Q_INVOKABLE void start();
    Q_INVOKABLE void activate(int index);
    Q_INVOKABLE void close();

    QCoro::Task<> initialize();
    QCoro::Task<> refresh() { return initialize(); }

    [[nodiscard]] bool isLoading() const { return _state && _state->isLoading(); }
    [[nodiscard]] QVariantList menuItems() const;
    [[nodiscard]] NavigationState *state() const { return _state; }

Q_SIGNALS:
    void stateChanged();

private:
    std::shared_ptr<NavigationService> _service;
    QPointer<NavigationState> _state;
};

} // namespace tovana
