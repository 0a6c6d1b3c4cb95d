/*
 * Binds one bitmap from the shared store to a plug-in instance and answers colour lookups from it.
 * Render begin and frame begin both go through takeFile, which asks the store only when the "file"
 * value has changed; render end lets the bitmap go. Lookups read the held pointer without a lock,
 * so they must not overlap these notifications. With no bitmap held they return the magenta
 * constant.
 */
#include "render/images/bitmap_buffer.h"

#include "host/parameter_values.h"
#include "host/renderer.h"
#include "render/engine/lookup_counter.h"

namespace refhost {

using KivoUtils::AColor;

BitmapBuffer::BitmapBuffer(KivoUtils::KivoPluginDesc* desc, ImageStore& store,
                           const TexturePaths& paths, BitmapProblems* problems)
    : KivoPlugin(desc), store(store), paths(paths), problems(problems) {}

PluginInterface* BitmapBuffer::findInterface(KivoUtils::PluginId id) {
    // The cast selects the sampler base, whose address within the object can differ from the
    // plug-in's own.
    if (id == KivoUtils::kBitmapSamplerId) return static_cast<KivoUtils::BitmapSampler*>(this);
    return KivoPlugin::findInterface(id);
}

void BitmapBuffer::renderBegin(KivoUtils::KivoRenderer* renderer) {
    KivoPluginInterface::renderBegin(renderer);
    takeFile(renderer);
}

void BitmapBuffer::renderEnd(KivoUtils::KivoRenderer* renderer) {
    KivoPluginInterface::renderEnd(renderer);
    image.reset();
    // Makes the next render begin bind again even for an unchanged name, and lets a missing "file"
    // value be reported once more.
    haveFile = false;
    currentFile.clear();
}

void BitmapBuffer::frameBegin(KivoUtils::KivoRenderer* renderer) {
    KivoPluginInterface::frameBegin(renderer);
    takeFile(renderer);
}

void BitmapBuffer::takeFile(KivoUtils::KivoRenderer* renderer) {
    KivoUtils::KivoPluginParameter* value = getParameter("file");
    const char* text = value ? value->getString(0, 0.0) : nullptr;
    KivoUtils::KivoMessageLog* log = renderer ? renderer->messageLog() : nullptr;
    if (!text) {
        // haveFile is already set on later frames of the same render, so the message is not
        // repeated at every frame begin.
        if (!haveFile && log) {
            log->print("%s", "[BitmapBuffer] no \"file\" value given; it samples as magenta\n");
        }
        haveFile = true;
        currentFile.clear();
        image.reset();
        return;
    }
    // This also holds for a file that could not be read: it is not asked for again until the name
    // changes or the render ends.
    if (haveFile && currentFile == text) return;
    haveFile = true;
    currentFile = text;
    // A bitmap that the render did not read ahead is read on the render thread that binds it,
    // which may ask the others' help with the pyramid.
    const int threads = renderer ? renderer->threadCount() : 1;
    const std::string resolved = paths.resolve(currentFile);
    image = store.acquire(resolved, currentFile, log, threads);
    // The store logs an unreadable file at its first read only, whereas every instance that binds
    // it reaches this record, under the resolved path.
    if (!image && problems) problems->record(resolved);
}

void BitmapBuffer::getSize(int* width, int* height) {
    if (width) *width = image ? image->width() : 0;
    if (height) *height = image ? image->height() : 0;
}

void BitmapBuffer::lookupColor(AColor* result, const float* uv, int mode) {
    // Counted before the bitmap is tested, so lookups answered with magenta count too.
    ++threadBitmapLookups;
    *result = image ? image->lookupPoint(uv[0], uv[1], mode) : kMissingBitmapColor;
}

void BitmapBuffer::lookupColorFiltered(AColor* result, const float* uv, const float* duv,
                                       int tiling) {
    ++threadBitmapLookups;
    *result =
        image ? image->lookupFiltered(uv[0], uv[1], duv[0], duv[1], tiling) : kMissingBitmapColor;
}

BitmapBufferClass::BitmapBufferClass(ImageStore& store, const TexturePaths& paths,
                                     BitmapProblems* problems)
    : KivoPluginDesc(&rows), store(store), paths(paths), problems(problems) {}

PluginBase* BitmapBufferClass::newPlugin(void*) {
    return new BitmapBuffer(this, store, paths, problems);
}

// The instance must come from newPlugin, since the cast to BitmapBuffer is not checked.
void BitmapBufferClass::deletePlugin(PluginBase* instance) {
    delete static_cast<BitmapBuffer*>(instance);
}

int BitmapBufferClass::supportsInterface(KivoUtils::PluginId id) {
    return id == KivoUtils::EXT_KIVO_PLUGIN || id == KivoUtils::kBitmapSamplerId;
}

}  // namespace refhost
