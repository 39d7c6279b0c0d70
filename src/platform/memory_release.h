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

// Keeps the allocator from holding freed memory where releaseFreedMemory()
// cannot give it back well: each thread that allocates much (a call's media
// threads, the picture loaders) would otherwise get a heap of its own that
// stays fragmented after the thread is done with it. Call first thing in
// main, before any thread starts.
void limitAllocatorHeaps();

} // namespace tovana
