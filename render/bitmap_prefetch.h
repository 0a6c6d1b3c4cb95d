// The bitmaps that a scene's objects name, read into the session's store on the render threads
// at render begin, before the first bucket. Each texture still binds its bitmap at its first
// query, but finds it read: otherwise that query reads it while the threads that shade the same
// texture wait, and a first frame spends much of its time so.
#pragma once

#include <string>
#include <vector>

#include "render/frame_renderer.h"
#include "render/image_store.h"
#include "render/render_threads.h"
#include "render/texture_paths.h"

namespace refhost {

// The "bmpname" attributes of the objects that a texture shades (their colour or alpha), each
// once, in the order of the objects. Only names that stay inside the texture folder: a name
// with a ".." segment, a leading "/" or "\", or a ":" is one the texture refuses, and an empty
// one names no bitmap, so none of these is read ahead.
std::vector<std::string> prefetchNames(const std::vector<RenderObject>& objects);

// Reads the bitmaps of names into store as a texture's binding asks for them (the path
// "c:/temp/" and the name, resolved by paths), on every one of threads, the largest files
// first; pyramidThreads threads may build a large image's pyramid, as at a binding. Reports
// nothing: what went wrong with a file is reported, and counted, when a binding asks for it.
void prefetchBitmaps(RenderThreads& threads, ImageStore& store, const TexturePaths& paths,
                     const std::vector<std::string>& names, int pyramidThreads);

}  // namespace refhost
