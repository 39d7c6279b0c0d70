#pragma once

#include <QList>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <unordered_map>

namespace tovana::chatpackage {

class ProviderContainer;

// A replacement for one provider's value, handed to a container at construction.
struct ProviderOverride
{
    const void *provider = nullptr;
    QString name;
    std::function<std::any(ProviderContainer &)> build;
};

// A named value that a container builds the first time it is read and keeps
// for its own lifetime. Each provider reads its dependencies once, when it
// is built.
template<typename T>
class Provider
{
public:
    using Build = std::function<T(ProviderContainer &)>;

    Provider(QString name, Build build)
        : _name(std::move(name))
        , _build(std::move(build))
    {
    }
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] T build(ProviderContainer &container) const { return _build(container); }

    [[nodiscard]] ProviderOverride overrideWith(Build build) const
    {
        return {this, _name, [build = std::move(build)](ProviderContainer &c) { return std::any(build(c)); }};
    }
    [[nodiscard]] ProviderOverride overrideWithValue(T value) const
    {
        return {this, _name, [value = std::move(value)](ProviderContainer &) { return std::any(value); }};
    }

private:
    QString _name;
    Build _build;
};

// The application-wide scope of providers. The root installs one with the
// chat package's overrides; until then (and in tests) a container without
// overrides stands in.
class ProviderContainer
{
public:
    explicit ProviderContainer(QList<ProviderOverride> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    template<typename T>
    T read(const Provider<T> &provider)
    {
        if (const auto found = _values.find(&provider); found != _values.end())
            return std::any_cast<T>(found->second);
        std::any value;
        if (const auto *replacement = overrideFor(&provider))
            value = replacement->build(*this);
        else
            value = std::any(provider.build(*this));
        // A provider that read this one while being built already stored it.
        const auto [it, inserted] = _values.emplace(&provider, std::move(value));
        return std::any_cast<T>(it->second);
    }

    [[nodiscard]] const QList<ProviderOverride> &overrides() const { return _overrides; }

    // The application's container.
    static ProviderContainer &root();
    // Replaces the application's container (the root at start-up; tests).
    static void installRoot(QList<ProviderOverride> overrides);
    static void resetRoot();

private:
    [[nodiscard]] const ProviderOverride *overrideFor(const void *provider) const;

    QList<ProviderOverride> _overrides;
    std::unordered_map<const void *, std::any> _values;
};

} // namespace tovana::chatpackage
