/*
 * Makes numbered bitmap instances whose sampler returns a colour ramp, and counts and logs what is
 * done to them. The class object creates an instance under its mutex and keeps it in a list until
 * its own destruction, and in a set while it lives. Deletion marks the instance, takes it from the
 * set and gives its parameter list back, but frees no instance memory. Calls that check the mark
 * add to the class's late-use count and still run. Lookups arrive through the sampler member,
 * which forwards them to the instance, where a second mutex guards the recorded calls.
 */
#include "tests/harness/recording_bitmap_buffer.h"

#include <thread>

namespace harness {

using KivoUtils::AColor;
using KivoUtils::PluginId;

namespace {

// A writable array, so that throwing it raises a char * and not a const char *, and a handler for
// char * catches it.
char failureText[] = "[test] BitmapBuffer could not be allocated";

// The sampler's bitmap: intensity 0.5 per unit of u, v in alpha.
AColor bitmapColor(float u, float v) {
    // No clamping or wrapping: u = 0.5 gives 0.25, u = 3 gives 1.5.
    const float level = 0.5f * u;
    return AColor{level, level, level, v};
}

}  // namespace

const char* const BitmapBufferDesc::kFailureText = failureText;

BitmapBufferInstance::BitmapBufferInstance(BitmapBufferDesc* owner, KivoUtils::KivoPluginDesc* desc,
                                           int id, bool hasSampler)
    : KivoPlugin(desc), id(id), owner(owner), hasSampler(hasSampler), sampler(this) {}

BitmapBufferInstance::~BitmapBufferInstance() = default;

void BitmapBufferInstance::checkAlive() const {
    if (deleted.load()) ++owner->lateUses;
}

void BitmapBufferInstance::retire() {
    if (pluginDesc && pluginDesc->paramListDesc && paramList) {
        pluginDesc->paramListDesc->deleteParameterList(paramList);
    }
    // Cleared so that the base destructor, run only when the class is destroyed, does not give the
    // same list back again.
    paramList = nullptr;
}

PluginInterface* BitmapBufferInstance::findInterface(PluginId iid) {
    checkAlive();
    if (iid == KivoUtils::kBitmapSamplerId && hasSampler) return &sampler;
    return KivoPlugin::findInterface(iid);
}

void BitmapBufferInstance::log(const char* operation) {
    owner->log->add("bitmap" + std::to_string(id) + " " + operation);
}

void BitmapBufferInstance::renderBegin(KivoUtils::KivoRenderer* renderer) {
    checkAlive();
    begunWith = renderer;
    KivoPlugin::renderBegin(renderer);
    log("renderBegin");
}

void BitmapBufferInstance::renderEnd(KivoUtils::KivoRenderer* renderer) {
    checkAlive();
    endedWith = renderer;
    ++renderEnds;
    KivoPlugin::renderEnd(renderer);
    log("renderEnd");
}

void BitmapBufferInstance::frameBegin(KivoUtils::KivoRenderer* renderer) {
    checkAlive();
    KivoPlugin::frameBegin(renderer);
    log("frameBegin");
}

void BitmapBufferInstance::frameEnd(KivoUtils::KivoRenderer* renderer) {
    checkAlive();
    KivoPlugin::frameEnd(renderer);
    log("frameEnd");
}

int BitmapBufferInstance::setParameter(KivoUtils::KivoPluginParameter* value) {
    checkAlive();
    // Noted before the raise, so a failed hand-over still shows which object was offered.
    givenParameter = value;
    // As when the list's copy of the value cannot be allocated.
    if (owner->raiseOnSetParameter) throw failureText;
    return KivoPlugin::setParameter(value);
}

std::string BitmapBufferInstance::file() {
    KivoUtils::KivoPluginParameter* value = getParameter("file");
    const char* text = value ? value->getString(0, 0.0) : nullptr;
    return text ? text : "<none>";
}

std::vector<SamplerCall> BitmapBufferInstance::lookups() const {
    std::lock_guard<std::mutex> lock(lookupMutex);
    return recorded;
}

void BitmapBufferInstance::sampleSize(int* width, int* height) {
    *width = 256;
    *height = 256;
}

void BitmapBufferInstance::sampleColor(AColor* result, const float* uv, int mode) {
    checkAlive();
    {
        std::lock_guard<std::mutex> lock(lookupMutex);
        recorded.push_back({SamplerCall::Kind::Point, uv[0], uv[1], 0.0f, 0.0f, mode});
    }
    *result = bitmapColor(uv[0], uv[1]);
}

void BitmapBufferInstance::sampleColorFiltered(AColor* result, const float* uv, const float* duv,
                                               int tiling) {
    checkAlive();
    {
        std::lock_guard<std::mutex> lock(lookupMutex);
        recorded.push_back({SamplerCall::Kind::Filtered, uv[0], uv[1], duv[0], duv[1], tiling});
    }
    *result = bitmapColor(uv[0], uv[1]);
}

BitmapBufferDesc::BitmapBufferDesc(EventLog* log) : KivoPluginDesc(&rows), log(log) {}

BitmapBufferDesc::~BitmapBufferDesc() {
    for (BitmapBufferInstance* instance : instances) delete instance;
}

PluginBase* BitmapBufferDesc::newPlugin(void* hostData) {
    (void)hostData;
    // Gives racing binders time to pile up behind the first one.
    std::this_thread::yield();
    // Both failures leave before anything is recorded, so createdCount stays as it was; with both
    // switches set, the raise wins.
    if (raiseOnNew) throw failureText;
    if (answerNull) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // Instances never leave the list, so under the lock its size plus one is an unused number: 1,
    // then 2, then 3.
    const int id = static_cast<int>(instances.size()) + 1;
    auto* instance = new BitmapBufferInstance(this, instancesKnowDesc ? this : nullptr, id,
                                              instancesHaveSampler);
    instances.push_back(instance);
    alive.insert(instance);
    // Logged with the lock still held, so created events appear in the order of their numbers.
    log->add("bitmap" + std::to_string(id) + " created");
    return instance;
}

void BitmapBufferDesc::deletePlugin(PluginBase* instance) {
    if (!instance) return;
    auto* bitmap = static_cast<BitmapBufferInstance*>(instance);
    // The exchange lets one caller through even when several delete at once; the others only add
    // to the repeat count.
    if (bitmap->deleted.exchange(true)) {
        ++repeatedDeletions;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        alive.erase(bitmap);
    }
    ++deletions;
    log->add("bitmap" + std::to_string(bitmap->id) + " deleted");
    bitmap->retire();
}

int BitmapBufferDesc::aliveCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(alive.size());
}

int BitmapBufferDesc::supportsInterface(PluginId id) {
    // Does not look at instancesHaveSampler, so the class can report the sampler interface while
    // its instances do not hand out theirs.
    return id == KivoUtils::EXT_KIVO_PLUGIN || id == KivoUtils::kBitmapSamplerId ? 1 : 0;
}

std::vector<BitmapBufferInstance*> BitmapBufferDesc::created() const {
    std::lock_guard<std::mutex> lock(mutex);
    return instances;
}

int BitmapBufferDesc::createdCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(instances.size());
}

}  // namespace harness
