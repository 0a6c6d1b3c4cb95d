// The implementation of stb_perlin_noise3, in a file of its own so that it is called as the
// plug-in's noise is: out of line, from another file.
#define STB_PERLIN_IMPLEMENTATION
#include <stb_perlin.h>
