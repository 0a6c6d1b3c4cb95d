// Pairs of doubles that one function writes and another reads straight after (a shading point's
// coordinates and footprint, a mapping's UV and Jacobian rows), written with one 16-byte store.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace refhost {

// Writes {first, second} to pair[0] and pair[1] at once. The reader may load the pair with one
// 16-byte load (the compiler vectorises the generator's arithmetic), and a load that spans two
// stores cannot be forwarded from them: it waits until both reach the cache, several times a
// query. A load that lies inside one store is forwarded, whatever its size.
inline void storePair(double* pair, double first, double second) {
#if defined(__SSE2__)
    _mm_storeu_pd(pair, _mm_set_pd(second, first));
#else
    pair[0] = first;
    pair[1] = second;
#endif
}

}  // namespace refhost
