#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace tovana {

// Keeps the screen from dimming and locking while the person uses the app.
class Wakelock
{
public:
    virtual ~Wakelock() = default;

    virtual void enable() = 0;
    virtual void disable() = 0;
    [[nodiscard]] virtual bool isEnabled() const = 0;

    static Wakelock &instance();
    // Installs a wakelock for the whole process (tests); nullptr restores the system one.
    static void setInstance(std::shared_ptr<Wakelock> wakelock);
};

// The operating system's screen-saver inhibition: the session bus's
// screen-saver service on Linux, the thread execution state on Windows.
// Elsewhere it only remembers the wish.
class SystemWakelock final : public Wakelock
{
public:
    SystemWakelock();
    ~SystemWakelock() override;

    void enable() override;
    void disable() override;
    [[nodiscard]] bool isEnabled() const override { return _enabled; }

private:
    class ScreenSaver;

    bool _enabled = false;
    std::unique_ptr<ScreenSaver> _screenSaver; // made on the first enable
};

// Remembers every call in order ("enable", "disable") so tests can check them.
class RecordingWakelock final : public Wakelock
{
public:
    void enable() override
    {
        calls.append(QStringLiteral("enable"));
        enabled = true;
    }
    void disable() override
    {
        calls.append(QStringLiteral("disable"));
        enabled = false;
    }
    [[nodiscard]] bool isEnabled() const override { return enabled; }

    QList<QString> calls;
    bool enabled = false;
};

} // namespace tovana
