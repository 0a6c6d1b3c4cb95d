// The test program's own global allocation functions, which count the blocks given out and
// not yet given back, so that a test sees what a container allocates and that it frees all
// of it. Every build's test program links them instead of its module's usual ones.
#pragma once

namespace checks {

// Blocks of operator new and operator new[] not yet deleted.
long liveBlocks();

}  // namespace checks
