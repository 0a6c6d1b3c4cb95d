// The bitmaps that a scene's objects name, read into the session's store on the render threads
// as the first frame starts. Each texture still binds its bitmap at its first query, but finds it
// read or being read: otherwise that query reads it while the threads that shade the same texture
// wait, and a first frame spends much of its time so.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "render/engine/frame_renderer.h"
#include "render/engine/render_threads.h"
#include "render/images/image_store.h"
#include "render/images/texture_paths.h"

namespace refhost {

// The "bmpname" attributes of the objects that a texture shades (their colour or alpha), each
// once, in the order of the objects. Only names that stay inside the texture folder: a name
// with a ".." segment, a leading "/" or "\", or a ":" is one the texture refuses, and an empty
// one names no bitmap, so none of these is read ahead.
std::vector<std::string> prefetchNames(const std::vector<RenderObject>& objects);

// Reads the bitmaps of names into store as a texture's binding asks for them (the path
// "c:/temp/" and the name, resolved by paths), on the threads that call run. First every file's
// header is read, then the files are read, the largest decoded first (pixels x channels x bytes
// per channel): the longest reads start first, and a thread that finds nothing left to start
// goes on to shade. A binding that asks for a file being read waits for that file alone
// (ImageStore). pyramidThreads threads may build a large image's pyramid, as at a binding.
// Reports nothing: what went wrong with a file is reported, and counted, when a binding asks
// for it.
class BitmapReadAhead {
public:
    BitmapReadAhead(ImageStore& store, const TexturePaths& paths,
                    const std::vector<std::string>& names, int pyramidThreads);
    BitmapReadAhead(const BitmapReadAhead&) = delete;
    BitmapReadAhead& operator=(const BitmapReadAhead&) = delete;

    // Reads headers, then files, until none is left to start; any number of threads at once.
    // Never throws.
    void run();

private:
    struct File {
        std::string asked;  // as the texture asks for it
        std::string path;
        std::size_t decodedBytes = 0;  // 0 when the header cannot be read
    };

    ImageStore& store;
    const int pyramidThreads;
    std::vector<File> files;
    std::atomic<std::size_t> nextHeader{0};
    // The files whose header is read and that no thread has started.
    std::mutex mutex;
    std::vector<std::size_t> waiting;
};

}  // namespace refhost
