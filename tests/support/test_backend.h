#pragma once

#include "standin_backend.h"

#include <memory>

namespace tovana::test {

// A stand-in backend on a free loopback port, with the app's backend origin
// pointed at it for as long as the fixture lives. Pair it with FreshStores
// for clean settings and secure stores.
class TestBackend
{
public:
    TestBackend();
    ~TestBackend();

    standin::StandinBackend *operator->() { return _backend.get(); }
    standin::StandinBackend &operator*() { return *_backend; }
    [[nodiscard]] standin::HttpServer &http() { return _backend->http(); }

private:
    std::unique_ptr<standin::StandinBackend> _backend;
};

// Fresh in-memory settings and secure stores on the current composition
// root, without a server.
class FreshStores
{
public:
    FreshStores();
    ~FreshStores();
};

} // namespace tovana::test
