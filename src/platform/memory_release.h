#pragma once

namespace tovana {

// Hands the memory the allocator keeps after frees back to the system. A
// large page, or a call, frees tens of megabytes that the C library would
// otherwise keep in its arenas for the process's whole life. Costs a few
// milliseconds on the calling thread; a no-op where the C library keeps
// nothing back.
void releaseFreedMemory();

} // namespace tovana
