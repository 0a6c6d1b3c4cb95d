// The UVW samples that the texture benchmarks query, in the order a bucket renderer meets them.
#pragma once

#include <vector>

#include "bench/bench_host.h"

namespace bench {

// n by n samples in scanline order over [0, extent) in u and v, each at the centre of its
// cell and with the cell's size as its footprint (w and its footprint 0).
std::vector<UvwSample> raster(int n, float extent);

}  // namespace bench
