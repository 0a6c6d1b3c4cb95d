// One run of the reference host: the class table with the host's own "BitmapBuffer" class and
// the loaded plug-in libraries, the bitmap store, and the renders of scenes: render begin,
// per frame the animated parameters, frame begin, the render threads and frame end, then
// render end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/bitmap_buffer.h"
#include "render/class_registry.h"
#include "render/frame_renderer.h"
#include "render/image_store.h"
#include "render/message_log.h"
#include "render/plugin_library.h"
#include "render/scene.h"
#include "render/texture_paths.h"

namespace refhost {

// What the command line can set over the scene; a negative number or an empty text keeps the
// scene's value.
struct RenderOverrides {
    int threads = -1;
    int frames = -1;
    std::string textureFolder;
};

struct RenderSummary {
    int frames = 0;
    int threads = 0;
    RenderStats stats;
};

class RenderSession {
public:
    // Frame number (1 to frameCount), its image and what its render threads counted.
    using FrameSink = std::function<void(int number, int frameCount, const FrameImage& image,
                                         const RenderStats& stats)>;
    // Buckets done and their total in the current frame.
    using Progress = std::function<void(int frame, int frameCount, int done, int total)>;

    explicit RenderSession(MessageLog& log);
    ~RenderSession();
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Loads a plug-in library by path and registers its classes; throws HostError.
    void loadPlugin(const std::string& path);
    const ClassTable& classes() const { return table; }

    // Renders every frame of scene, handing each to sink. Throws HostError for a scene that
    // cannot be set up (nothing is rendered then) or an error of sink (render end still runs).
    RenderSummary render(const SceneDescription& scene, const RenderOverrides& overrides,
                         const FrameSink& sink, const Progress& progress = nullptr);

private:
    MessageLog& log;
    ClassTable table;
    ImageStore store;
    TexturePaths paths;
    BitmapBufferClass bitmapBuffer{store, paths};
    // Last, so that the libraries unload before the table they registered in goes.
    std::vector<std::unique_ptr<PluginLibrary>> libraries;
};

}  // namespace refhost
