// The areas in which failing allocations compose their texts: a static pool that threads
// claim from, one area each, and what stands in once the pool is used up. Each platform keeps
// the area a thread claimed in a thread slot of its own.
#pragma once

namespace platform {

// An area of kTextAreaSize bytes that no other thread holds and that stays readable until it
// is given back: a free one of the static pool of 256, or past the pool one from the heap. Null
// when the pool is used up and the heap cannot give one. Any thread may call it; it takes no lock.
char* claimTextArea();

// Gives back an area claimTextArea gave, once the thread that claimed it has ended (where the
// platform tells): a pool area for another thread to claim, a heap area to the heap. Null is
// ignored.
void releaseTextArea(char* area);

// The text raised when no area can be had: fixed, never written, so no two threads' texts can
// mix in it.
char* fixedFailureText();

}  // namespace platform
