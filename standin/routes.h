#pragma once

namespace tovana::standin {

class StandinBackend;

// Installs every area's routes; each area adds one line to routes.cpp.
void installAllRoutes(StandinBackend &backend);

} // namespace tovana::standin
