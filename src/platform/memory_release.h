#pragma once

namespace tovana {

// Gives the memory the allocator keeps after it was freed back to the
// system. glibc's allocator holds on to freed heap pages for later use, so a
// large page that was closed (a long conversation, a call) would go on
// counting in the app's resident memory although nothing uses it. Where the
// allocator has no such call, nothing happens. It walks the whole heap and
// costs a few milliseconds on the calling thread: made once after a large
// page closed, not on every change.
void releaseFreedMemory();

} // namespace tovana
