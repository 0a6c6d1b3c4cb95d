// The host's "BitmapBuffer" plug-in class. An instance reads its "file" value at render begin
// and at every frame begin, holds that bitmap, and answers kBitmapSamplerId with a sampler that
// serves point and mip-mapped filtered lookups from many render threads at once.
#pragma once

#include <memory>
#include <string>

#include "host/bitmap_sampler.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "render/images/bitmap_problems.h"
#include "render/images/image_store.h"
#include "render/images/texture_paths.h"

namespace refhost {

// The class identifier of "BitmapBuffer"; the texture finds the class by name.
constexpr KivoUtils::PluginId kBitmapBufferClassId = 0x77B17B00ull;

// What an instance samples while its file is missing, unreadable or not given: opaque magenta,
// which no sample bitmap contains.
constexpr KivoUtils::AColor kMissingBitmapColor{1.0f, 0.0f, 1.0f, 1.0f};

// The sampler's lookups: lookupColor mode 1 (what the texture passes) is bilinear, mode 0 the
// nearest texel, both with periodic wrap at full resolution; lookupColorFiltered is trilinear
// over the mip pyramid with its tiling mode as the wrap (0 black outside the unit square,
// 1 periodic in u and v, 2 periodic in u, 3 periodic in v).
class BitmapBuffer : public KivoUtils::KivoPlugin, public KivoUtils::BitmapSampler {
public:
    // problems, when not null, records the files that cannot be read.
    BitmapBuffer(KivoUtils::KivoPluginDesc* desc, ImageStore& store, const TexturePaths& paths,
                 BitmapProblems* problems = nullptr);

    // kBitmapSamplerId gives the sampler; other identifiers as for every plug-in.
    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    PluginBase* ownerPlugin() override { return this; }

    void renderBegin(KivoUtils::KivoRenderer* renderer) override;
    void renderEnd(KivoUtils::KivoRenderer* renderer) override;
    void frameBegin(KivoUtils::KivoRenderer* renderer) override;

    // Sampler; 0 by 0 while no bitmap is held.
    void getSize(int* width, int* height) override;
    void lookupColor(KivoUtils::AColor* result, const float* uv, int mode) override;
    void lookupColorFiltered(KivoUtils::AColor* result, const float* uv, const float* duv,
                             int tiling) override;

    // The "file" value the held bitmap was read for.
    const std::string& file() const { return currentFile; }

private:
    // Reads the "file" value and takes the bitmap it names when it changed.
    void takeFile(KivoUtils::KivoRenderer* renderer);

    ImageStore& store;
    const TexturePaths& paths;
    BitmapProblems* problems;
    bool haveFile = false;
    std::string currentFile;
    // Set only by the render notifications, while no lookup runs.
    std::shared_ptr<const MipImage> image;
};

// The class's descriptor, registered in the host's class table.
class BitmapBufferClass : public KivoUtils::KivoPluginDesc {
public:
    // store, paths and problems (which may be null) must outlive the class and its instances.
    BitmapBufferClass(ImageStore& store, const TexturePaths& paths,
                      BitmapProblems* problems = nullptr);

    KivoUtils::PluginId getClassId() override { return kBitmapBufferClassId; }
    PluginBase* newPlugin(void* hostData) override;
    void deletePlugin(PluginBase* instance) override;
    int supportsInterface(KivoUtils::PluginId id) override;
    const char* getName() override { return "BitmapBuffer"; }

private:
    // No rows: the "file" value arrives through setParameter as a string value.
    KivoUtils::KivoParameterListDesc rows;
    ImageStore& store;
    const TexturePaths& paths;
    BitmapProblems* problems;
};

}  // namespace refhost
