#include "routes.h"

#include "standin_backend.h"

namespace tovana::standin {

void installAllRoutes(StandinBackend &backend)
{
    Q_UNUSED(backend);
}

} // namespace tovana::standin
