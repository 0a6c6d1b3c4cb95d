/*
 * Answers the calls a bitmap texture makes on its host and records them, so that tests can check
 * order, counts and lifetimes. A class lookup goes from TestRenderer through its Access and
 * TestClassRegistry to BitmapBufferDesc, whose newPlugin makes the instance that hands out the
 * sampler. deletePlugin marks an instance and gives back its parameters but keeps its memory until
 * the descriptor is destroyed, so checkAlive can still count late calls. Doubles given the same
 * EventLog write one common sequence, and that log must outlive their use of it.
 */
#include "tests/bitmap/bitmap_host_doubles.h"

#include <cstring>
#include <thread>

namespace bitmap_test {

using KivoUtils::AColor;
using KivoUtils::PluginId;
using KivoUtils::Vector;

namespace {

// Not const, because throwing the array raises a char *; a const array would raise a const char *,
// which a char * handler does not catch.
char failureText[] = "[test] BitmapBuffer could not be allocated";

// The sampler's bitmap: intensity 0.5 per unit of u, v in alpha.
AColor bitmapColor(float u, float v) {
    const float level = 0.5f * u;
    return AColor{level, level, level, v};
}

}  // namespace

// Points at the very array that is thrown, so a test can compare addresses as well as text.
const char* const BitmapBufferDesc::kFailureText = failureText;

void EventLog::add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(event);
}

std::vector<std::string> EventLog::events() const {
    std::lock_guard<std::mutex> lock(mutex);
    // The copy is made before the guard releases the mutex, so a concurrent add cannot disturb it.
    return entries;
}

void EventLog::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    entries.clear();
}

TestShadingContext::TestShadingContext(KivoUtils::KivoRenderer* renderer,
                                       PluginBase* attributeSource, Vector uvw, Vector duvw)
    : uvw(uvw), duvw(duvw) {
    // These members are inherited, so they are assigned here and not in the initializer list.
    render = renderer;
    attributes = attributeSource;
    flags = KivoUtils::kContextNoResultCache;
}

PluginInterface* TestUvwGenerator::findInterface(PluginId id) {
    if (id == KivoUtils::EXT_TEXTURE) {
        if (log) log->add("uvwgen lookup");
        return &generator;
    }
    return PluginBase::findInterface(id);
}

Vector TestUvwGenerator::Generator::getUVW(const KivoUtils::ShadingContext& sc, bool* valid) {
    (void)valid;
    // Unchecked downcast: a context reaching this generator must be a TestShadingContext. valid is
    // left as the caller set it.
    return static_cast<const TestShadingContext&>(sc).uvw;
}

Vector TestUvwGenerator::Generator::getUVWDerivative(const KivoUtils::ShadingContext& sc,
                                                     bool* unused) {
    (void)unused;
    return static_cast<const TestShadingContext&>(sc).duvw;
}

KivoUtils::Matrix TestUvwGenerator::Generator::getUVWTransform(const KivoUtils::ShadingContext& sc,
                                                               bool* ok) {
    (void)sc;
    const auto* self = static_cast<TestUvwGenerator*>(owner);
    // ok is written only on success, so the caller must set it to false beforehand; transform is
    // returned either way.
    if (self->hasTransform) *ok = true;
    return self->transform;
}

PluginInterface* TestAttributeSource::findInterface(PluginId id) {
    if (id == KivoUtils::kAttributeLookupId && answersLookup) return &lookup;
    return PluginBase::findInterface(id);
}

int TestAttributeSource::Lookup::hasAttribute(const char* name) {
    return owner->bmpname && std::strcmp(name, "bmpname") == 0 ? 1 : 0;
}

const char* TestAttributeSource::Lookup::getStringAttribute(const char* name) {
    // Counted before the name is compared, so requests for other names count too, while
    // hasAttribute calls do not.
    ++owner->stringAsks;
    return std::strcmp(name, "bmpname") == 0 ? owner->bmpname : nullptr;
}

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
    // Cleared so that the list is not given back a second time when the instance is destroyed.
    paramList = nullptr;
}

PluginInterface* BitmapBufferInstance::findInterface(PluginId iid) {
    // Runs before the id is looked at, so even a query that finds nothing counts as a late use.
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
    // The lifecycle test requires exactly 1 here for each instance once an order is over.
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
    // Stored before the possible throw, so a test can still see which value was offered when the
    // call fails.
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

void BitmapBufferInstance::Sampler::getSize(int* width, int* height) {
    *width = 256;
    *height = 256;
}

void BitmapBufferInstance::Sampler::lookupColor(AColor* result, const float* uv, int mode) {
    owner->checkAlive();
    {
        // The inner scope keeps the mutex for the recording alone; the colour depends only on uv,
        // so (0.5, 1) gives (0.25, 0.25, 0.25, 1) on any thread.
        std::lock_guard<std::mutex> lock(owner->lookupMutex);
        owner->recorded.push_back({SamplerCall::Kind::Point, uv[0], uv[1], 0.0f, 0.0f, mode});
    }
    *result = bitmapColor(uv[0], uv[1]);
}

void BitmapBufferInstance::Sampler::lookupColorFiltered(AColor* result, const float* uv,
                                                        const float* duv, int tiling) {
    owner->checkAlive();
    {
        std::lock_guard<std::mutex> lock(owner->lookupMutex);
        // duv and tiling are recorded but do not affect the colour: a filtered lookup returns the
        // same as a point lookup at that uv.
        owner->recorded.push_back(
            {SamplerCall::Kind::Filtered, uv[0], uv[1], duv[0], duv[1], tiling});
    }
    *result = bitmapColor(uv[0], uv[1]);
}

BitmapBufferDesc::BitmapBufferDesc(EventLog* log) : KivoPluginDesc(&rows), log(log) {}

BitmapBufferDesc::~BitmapBufferDesc() {
    // Covers deleted instances too, since deletePlugin leaves them in this list.
    for (BitmapBufferInstance* instance : instances) delete instance;
}

PluginBase* BitmapBufferDesc::newPlugin(void* hostData) {
    (void)hostData;
    // Gives racing binders time to pile up behind the first one.
    std::this_thread::yield();
    // Both failure switches act before anything is made, so a failed call adds no instance and
    // uses up no id; raising wins when both are set.
    if (raiseOnNew) throw failureText;
    if (answerNull) return nullptr;
    // Held to the end, so that ids are unique, follow the list (id 1 is created()[0]) and creation
    // events are logged in id order.
    std::lock_guard<std::mutex> lock(mutex);
    const int id = static_cast<int>(instances.size()) + 1;
    auto* instance = new BitmapBufferInstance(this, instancesKnowDesc ? this : nullptr, id,
                                              instancesHaveSampler);
    instances.push_back(instance);
    alive.insert(instance);
    log->add("bitmap" + std::to_string(id) + " created");
    return instance;
}

void BitmapBufferDesc::deletePlugin(PluginBase* instance) {
    if (!instance) return;
    auto* bitmap = static_cast<BitmapBufferInstance*>(instance);
    // The atomic exchange lets exactly one of several racing calls see false and go on; the others
    // are counted as repeats and change nothing else.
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
    // Does not go through checkAlive, so this cleanup is not counted as a use after deletion.
    bitmap->retire();
}

int BitmapBufferDesc::aliveCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(alive.size());
}

int BitmapBufferDesc::supportsInterface(PluginId id) {
    // Claims the sampler even when instancesHaveSampler is false, so a class can promise what its
    // instances then refuse.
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

PluginDesc* TestClassRegistry::findPluginDesc(const char* className) {
    return bitmapClass && std::strcmp(className, "BitmapBuffer") == 0 ? bitmapClass : nullptr;
}

TestRenderer::TestRenderer(int threadCount, PluginDesc* bitmapClass, EventLog* log,
                           KivoUtils::KivoMessageLog* messages)
    : KivoRenderer(&settings, messages), access(this), log(log) {
    // settings is constructed after the KivoRenderer base that receives its address, so the thread
    // count can be filled in only now.
    settings.threadCount = threadCount;
    registry.bitmapClass = bitmapClass;
}

PluginInterface* TestRenderer::findInterface(PluginId id) {
    if (id == KivoUtils::kClassRegistryAccessId && answersRegistryAccess) return &access;
    return KivoRenderer::findInterface(id);
}

int TestRenderer::attachInterface(PluginInterface* iface, int flag) {
    ++attaches;
    return KivoRenderer::attachInterface(iface, flag);
}

int TestRenderer::detachInterface(PluginInterface* iface) {
    // Logged before the base is asked, so a detach that finds nothing still shows in the sequence.
    if (log) log->add("renderer detach");
    const int detached = KivoRenderer::detachInterface(iface);
    // A result of 0 is taken to mean that the interface was not attached.
    if (detached == 0) ++unpublishedDetaches;
    return detached;
}

PluginInterface* TestRenderer::publishedNoise() {
    return KivoRenderer::findInterface(KivoUtils::EXT_COMMON_TEXTURE_NOISE);
}

KivoUtils::ClassRegistry* TestRenderer::Access::getClassRegistry() {
    // A second way to fail: the access object is found but has no registry, whereas
    // answersRegistryAccess false hides the access itself.
    return owner->accessHasRegistry ? &owner->registry : nullptr;
}

}  // namespace bitmap_test
