// Placement of a UVW onto the valid sector of a texture: the whole texture, crop, or place
// with per-axis tiling and a random per-tile position (jitter).
#pragma once

#include "host/types.h"

// Values of placement_type.
constexpr int kPlacementWhole = 0;
constexpr int kPlacementCrop = 1;
constexpr int kPlacementPlace = 2;

class TilePairSlot;

// The mapping members that placement reads. v and h measure the sector from the top of the
// texture: it covers UV x from u to u + w and UV y from 1 - v - h to 1 - v.
struct Placement {
    int placement_type = kPlacementWhole;
    float u = 0.0f, v = 0.0f, w = 1.0f, h = 1.0f;
    float jitter = 0.0f;
    int tile_u = 0, tile_v = 0;
    // The querying thread's recent tile pairs, or null to hash every tile.
    TilePairSlot* recentPairs = nullptr;
};

// The random pair of a tile, each value in [0, 1]; a pure function of the tile indices, so the
// same tile gets the same pair on every call, thread and frame.
struct TilePair {
    float r1, r2;
};
TilePair tileRandomPair(int ix, int iy);

// The lower corner of a sector after jitter, in UV units from the left and from the top.
struct SectorOrigin {
    float u, v;
};
// The configured origin, replaced per axis by a random one between 0 and (1 - w) * jitter
// (or (1 - h) * jitter) where that is not 0. The tile's pair comes from p.recentPairs when
// there are such.
SectorOrigin jitteredOrigin(const Placement& p, int ix, int iy);

// The index of the unit tile holding c (its floor). False, with *index untouched, when c is
// not finite or its floor does not fit in 32 bits.
bool tileIndex(float c, int* index);

// Moves uvw (and duvw, when wanted) from the generator's space onto the sector. Answers false,
// leaving both unspecified, when crop or place meet a sector width or height of 0, which has
// no transform; when in the place mode the point lies outside its tile's rectangle; and when
// the place mode meets a coordinate it cannot tile (see tileIndex). Other sizes that make the
// transform non-finite (a denormal width, say) give a non-finite result, left to the caller.
bool applyPlacement(const Placement& p, KivoUtils::Vector* uvw, KivoUtils::Vector* duvw,
                    bool wantDerivative);
