// The host's "BitmapBuffer" class as a recorder: instances whose sampler answers a fixed ramp and
// records every lookup, and a class that counts creations, deletions and misuse, logs each
// instance's lifecycle to an EventLog and can be told to fail in the ways a host can. All of it
// is safe to use from many render threads at once.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/bitmap_sampler.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/parameter_values.h"
#include "host/plugin_desc.h"
#include "host/renderer.h"
#include "tests/harness/event_log.h"
#include "tests/harness/owned_bitmap_sampler.h"

namespace harness {

// One recorded lookup of a BitmapSampler.
struct SamplerCall {
    enum class Kind { Point, Filtered };
    Kind kind;
    float u, v;
    float du, dv;  // 0 for point lookups
    int modeOrTiling;
};

class BitmapBufferDesc;

// A "BitmapBuffer" instance: a KivoPlugin whose parameter list keeps "file", answering
// kBitmapSamplerId (unless told not to) with a sampler whose colour at (u, v) is
// (0.5u, 0.5u, 0.5u, v), so its intensity grows by 0.5 per unit of u. Logs its lifecycle as
// "bitmap<N> <operation>". Its memory outlives its deletion (until its class is destroyed), so
// that a use after deletion is counted rather than undefined.
class BitmapBufferInstance final : public KivoUtils::KivoPlugin {
public:
    BitmapBufferInstance(BitmapBufferDesc* owner, KivoUtils::KivoPluginDesc* desc, int id,
                         bool hasSampler);
    ~BitmapBufferInstance() override;

    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    PluginBase* ownerPlugin() override { return this; }
    void renderBegin(KivoUtils::KivoRenderer* renderer) override;
    void renderEnd(KivoUtils::KivoRenderer* renderer) override;
    void frameBegin(KivoUtils::KivoRenderer* renderer) override;
    void frameEnd(KivoUtils::KivoRenderer* renderer) override;
    // Remembers the value object handed over, then stores it as the host does.
    int setParameter(KivoUtils::KivoPluginParameter* value) override;

    // The text of the stored "file" value, or "<none>" when there is none.
    std::string file();
    std::vector<SamplerCall> lookups() const;

    const int id;
    // The value object last given to setParameter; the texture's own, not the stored copy.
    KivoUtils::KivoPluginParameter* givenParameter = nullptr;
    // The renderers its render began and ended with, and how often it ended.
    KivoUtils::KivoRenderer* begunWith = nullptr;
    KivoUtils::KivoRenderer* endedWith = nullptr;
    int renderEnds = 0;
    // Set by its class's deletePlugin.
    std::atomic<bool> deleted{false};

private:
    friend class OwnedBitmapSampler<BitmapBufferInstance>;
    // The sampler's answers: a 256 x 256 bitmap, each lookup recorded.
    void sampleSize(int* width, int* height);
    void sampleColor(KivoUtils::AColor* result, const float* uv, int mode);
    void sampleColorFiltered(KivoUtils::AColor* result, const float* uv, const float* duv,
                             int tiling);
    void log(const char* operation);
    // Counts a call made after the instance was deleted.
    void checkAlive() const;
    // At deletion: gives the parameter list back now, as its destructor would, since the
    // values in it may come from a library that is unloaded before the memory is freed.
    void retire();
    friend class BitmapBufferDesc;

    BitmapBufferDesc* owner;
    bool hasSampler;
    OwnedBitmapSampler<BitmapBufferInstance> sampler;
    mutable std::mutex lookupMutex;
    std::vector<SamplerCall> recorded;
};

// The host's "BitmapBuffer" class. Counts creations, deletions, second deletions and calls on
// deleted instances; every instance it made is freed when it is destroyed.
class BitmapBufferDesc final : public KivoUtils::KivoPluginDesc {
public:
    explicit BitmapBufferDesc(EventLog* log);
    ~BitmapBufferDesc() override;

    KivoUtils::PluginId getClassId() override { return 0x424D4246ull; }
    PluginBase* newPlugin(void* hostData) override;
    void deletePlugin(PluginBase* instance) override;
    int supportsInterface(KivoUtils::PluginId id) override;
    const char* getName() override { return "BitmapBuffer"; }

    // The instances made so far, in order of creation (deleted ones included, as pointers
    // only: read their state while they live).
    std::vector<BitmapBufferInstance*> created() const;
    int createdCount() const;
    int deletedCount() const { return deletions.load(); }
    // deletePlugin calls for an instance already deleted.
    int doubleDeletions() const { return repeatedDeletions.load(); }
    // Calls on instances after their deletion.
    int usesAfterDeletion() const { return lateUses.load(); }
    // Instances made and not deleted.
    int aliveCount() const;

    // Behaviour switches, set while no query runs.
    bool answerNull = false;           // newPlugin answers null
    bool raiseOnNew = false;           // newPlugin raises a char *, as an allocation failure
    bool raiseOnSetParameter = false;  // instances raise it when "file" is handed over
    bool instancesHaveSampler = true;  // instances answer kBitmapSamplerId
    bool instancesKnowDesc = true;     // instances answer getPluginDesc with this descriptor
    EventLog* log;

    static const char* const kFailureText;

private:
    friend class BitmapBufferInstance;
    KivoUtils::KivoParameterListDesc rows;
    mutable std::mutex mutex;
    std::vector<BitmapBufferInstance*> instances;
    std::set<BitmapBufferInstance*> alive;
    std::atomic<int> deletions{0};
    std::atomic<int> repeatedDeletions{0};
    mutable std::atomic<int> lateUses{0};
};

}  // namespace harness
