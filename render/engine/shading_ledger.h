// What the render threads keep per shading point: the cache tags that tell the points of a
// thread apart, and the asks made at one point, told apart by the bitmap lookups they caused.
#pragma once

#include <cstdint>

#include "render/engine/frame_renderer.h"

namespace refhost {

// The cache tags of one render thread within one frame. A tag is never 0 and, since each
// shading point takes the next one, never serves two points at the same thread and index.
// Should a frame ever use up the 2^32 - 1 tags of a thread, its remaining points are shaded
// without the result cache rather than reuse a tag.
class TagSequence {
public:
    // False once the tags are used up.
    bool next(std::uint32_t* tag) {
        if (exhausted) return false;
        *tag = value++;
        exhausted = value == 0;
        return true;
    }

private:
    std::uint32_t value = 1;
    bool exhausted = false;
};

// The asks made at one shading point, so that each can be told a hit, a first computation or
// a repeat by the bitmap lookups it caused on this thread.
class AskLedger {
public:
    void note(int texture, std::uint64_t lookups, RenderStats& stats) {
        if (texture < 0) return;
        ++stats.asks;
        stats.lookups += lookups;
        for (int i = 0; i < count; ++i) {
            if (textures[i] != texture) continue;
            if (looked[i]) {
                ++(lookups == 0 ? stats.hits : stats.repeats);
            } else {
                looked[i] = lookups > 0;
            }
            return;
        }
        textures[count] = texture;
        looked[count] = lookups > 0;
        ++count;
    }

private:
    int textures[2] = {-1, -1};
    bool looked[2] = {false, false};
    int count = 0;
};

}  // namespace refhost
