// A host built in Microsoft's C++ ABI, as the Windows renderers that load the plug-in are:
// it loads kivo_TexCustomBitmap.dll by path, reaches it through getLibDesc and the virtual
// tables alone, registers its class through kivo.dll, renders, compares the golden table with
// the Linux build's bits, catches the plug-in's allocation failure as char *, raises one of
// its own through the plug-in, and finds nothing left after deleting everything. Prints one
// line per failed check and a summary; exits non-zero when a check failed.
#include <malloc.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/identifiers.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "host/renderer.h"
#include "host/texture_interfaces.h"
#include "tests/harness/test_attribute_source.h"
#include "tests/harness/test_shading_context.h"
#include "tests/msabi/golden_queries.h"
#include "tests/reliability/reliability_host.h"

namespace {

using KivoUtils::AColor;
using KivoUtils::KivoParamKind;
using KivoUtils::KivoParamRowInfo;
using KivoUtils::PluginId;

// Rows are matched by position, and answersFirstRow reads row 0 on its own.
const golden::Row kExpected[] = {
#include "tests/msabi/golden_table.inc"
};
constexpr int kExpectedCount = static_cast<int>(sizeof kExpected / sizeof kExpected[0]);

// Plain integers, because check is called from the main thread only; the thread functions below
// hand their results back instead of checking them.
int checks = 0;
int failures = 0;

// Records a failure and lets the run go on. A caller that cannot continue without the value has to
// test it again itself, as checkInstance does after newPlugin.
void check(bool holds, const char* what) {
    ++checks;
    if (holds) return;
    ++failures;
    std::printf("msabi_host: FAILED: %s\n", what);
}

// A null on either side counts as different, even two nulls, so a missing name fails its check and
// never reaches strcmp.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
bool startsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void reportDifference(const char* line) { std::printf("msabi_host: %s\n", line); }

// The bytes of msvcrt's heap in use, which the host, kivo.dll and the plug-in all allocate
// from; 0 when the heap cannot be walked.
unsigned long heapInUse() {
    // A zeroed entry makes _heapwalk start at the first block; each further call moves on from the
    // block the entry describes.
    _HEAPINFO entry{};
    unsigned long used = 0;
    int status;
    while ((status = _heapwalk(&entry)) == _HEAPOK) {
        // Free blocks are left out, so memory that was given back to the heap does not count.
        if (entry._useflag == _USEDENTRY) used += static_cast<unsigned long>(entry._size);
    }
    // Only _HEAPEND means that the walk reached the end. Any other status discards the partial
    // sum, and main refuses a 0 as its starting figure.
    return status == _HEAPEND ? used : 0;
}

// The host's class table: receives the plug-in's class and its parameter rows.
class ClassHost final : public KivoUtils::KivoPluginHost {
public:
    void addPluginClass(PluginDesc* desc) override { added = desc; }
    void removePluginClass(PluginDesc* desc) override {
        // Only the class that was added clears the field, so unregistering with another descriptor
        // leaves it set and fails the check.
        if (desc == added) added = nullptr;
    }
    int addParameterRows(KivoUtils::KivoPluginDesc* desc,
                         const KivoUtils::KivoParameterListDesc* list) override {
        rowsOf = desc;
        rows = list;
        return 1;
    }

    PluginDesc* added = nullptr;
    KivoUtils::KivoPluginDesc* rowsOf = nullptr;
    const KivoUtils::KivoParameterListDesc* rows = nullptr;
};

// Keeps the first descriptor but counts them all, so that main can tell one class from several.
class FirstDesc final : public PluginDescReceiver {
public:
    void addPluginDesc(PluginDesc* desc) override {
        if (++count == 1) first = desc;
    }
    PluginDesc* first = nullptr;
    int count = 0;
};

struct ExpectedRow {
    const char* name;
    KivoParamKind kind;
};

// The class's rows in the order of registration.
const ExpectedRow kRows[] = {
    {"compatibility_with", KivoParamKind::Int},
    {"alpha_from_intensity", KivoParamKind::Bool},
    {"invert", KivoParamKind::Bool},
    {"invert_alpha", KivoParamKind::Bool},
    {"color_mult", KivoParamKind::Texture},
    {"color_offset", KivoParamKind::Texture},
    {"alpha_mult", KivoParamKind::TextureFloat},
    {"alpha_offset", KivoParamKind::TextureFloat},
    {"nouvw_color", KivoParamKind::Texture},
    {"color", KivoParamKind::OutputTexture},
    {"out_transparency", KivoParamKind::OutputTexture},
    {"out_alpha", KivoParamKind::OutputTextureFloat},
    {"out_intensity", KivoParamKind::OutputTextureFloat},
    {"tile", KivoParamKind::Int},
    {"uvwgen", KivoParamKind::Plugin},
    {"placement_type", KivoParamKind::Int},
    {"u", KivoParamKind::Float},
    {"v", KivoParamKind::Float},
    {"w", KivoParamKind::Float},
    {"h", KivoParamKind::Float},
    {"jitter", KivoParamKind::Float},
    {"tile_u", KivoParamKind::Int},
    {"tile_v", KivoParamKind::Int},
    {"uv_noise_on", KivoParamKind::Int},
    {"uv_noise_animate", KivoParamKind::Int},
    {"uv_noise_amount", KivoParamKind::Float},
    {"uv_noise_levels", KivoParamKind::Float},
    {"uv_noise_size", KivoParamKind::Float},
    {"un_noise_phase", KivoParamKind::Float},
};
// There are 29 rows, so valid indices run from 0 to 28; "tile", for example, is row 13.
constexpr int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);

// The library and class descriptors, the plug-in's identifiers and names, and its rows as
// kivo.dll lists them in plain C types.
void checkRegistration(PluginLibDesc* lib, PluginDesc* desc) {
    check(same(lib->getName(), "TexCustomBitmap"), "library name");
    check(same(lib->getDescription(), "Custom bitmap Texture plugin for Kivo"),
          "library description");
    check(same(desc->getName(), "TexCustomBitmap"), "class name");
    check(desc->getClassId() == KivoUtils::kTexCustomBitmapClassId, "class id");
    check(desc->supportsInterface(KivoUtils::EXT_TEXTURE) == 1, "supports EXT_TEXTURE");
    check(desc->supportsInterface(KivoUtils::EXT_KIVO_PLUGIN) == 1, "supports EXT_KIVO_PLUGIN");
    check(desc->supportsInterface(KivoUtils::EXT_RTTEX) == 0, "does not support EXT_RTTEX");

    // Stands in for the renderer's class table and only notes the pointers it receives; the
    // descriptor and the list stay with their owners.
    ClassHost host;
    desc->registerPlugin(&host);
    check(host.added == desc, "registration adds the class");
    // rowsOf has the derived type, so desc is cast down to it and two pointers of the same type
    // are compared.
    check(host.rowsOf == static_cast<KivoUtils::KivoPluginDesc*>(desc),
          "registration hands over the class's rows");
    // Everything below reads the row list.
    if (!host.rows) return;
    check(host.rows->rowCount() == kRowCount, "row count");
    // Bounded by both counts, so a list that is too short is not read past its end; the count
    // check above has already failed then.
    for (int i = 0; i < kRowCount && i < host.rows->rowCount(); ++i) {
        KivoParamRowInfo info{};
        const bool listed = host.rows->rowInfo(i, &info) == 1;
        // The row's own name serves as the text of the check, so a failure says which row is
        // wrong.
        check(listed && same(info.name, kRows[i].name) && info.kind == kRows[i].kind,
              kRows[i].name);
        // Looking up by name has to be the inverse of listing by index.
        check(host.rows->rowIndex(kRows[i].name) == i, "row index by name");
    }
    KivoParamRowInfo tile{}, nouvw{}, uvwgen{}, past{};
    host.rows->rowInfo(host.rows->rowIndex("tile"), &tile);
    host.rows->rowInfo(host.rows->rowIndex("nouvw_color"), &nouvw);
    host.rows->rowInfo(host.rows->rowIndex("uvwgen"), &uvwgen);
    check(tile.intDefault == 1 &&
              same(tile.description, "0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V"),
          "row tile: default and description");
    check(nouvw.colorDefault.r == 0.5f && nouvw.colorDefault.alpha == 1.0f,
          "row nouvw_color: default colour");
    check(uvwgen.pluginType == KivoUtils::EXT_TEXTURE, "row uvwgen: interface");
    // Asks for index 29, one past the last row, which must be refused.
    check(host.rows->rowInfo(kRowCount, &past) == 0, "no row past the last");
    check(host.rows->rowIndex("file") == -1, "no row \"file\"");
    desc->unregisterPlugin(&host);
    check(host.added == nullptr, "unregistration removes the class");
}

// An instance's interfaces, through every slot a host calls, and its parameter list.
void checkInstance(PluginDesc* desc) {
    // The instance belongs to the descriptor that made it and goes back through deletePlugin at
    // the end.
    PluginBase* instance = desc->newPlugin(nullptr);
    check(instance != nullptr, "newPlugin");
    if (!instance) return;
    // static_cast checks nothing at run time: the id asked for alone decides the type, so the id
    // and the cast must agree.
    auto* texture =
        static_cast<KivoUtils::TextureInterface*>(instance->findInterface(KivoUtils::EXT_TEXTURE));
    auto* plugin = static_cast<KivoUtils::KivoPluginInterface*>(
        instance->findInterface(KivoUtils::EXT_KIVO_PLUGIN));
    // Each interface has to lead back to the instance it came from, besides knowing its own id and
    // name.
    check(texture && texture->interfaceId() == KivoUtils::EXT_TEXTURE &&
              same(texture->interfaceName(), "EXT_TEXTURE") && texture->ownerPlugin() == instance,
          "EXT_TEXTURE interface");
    check(plugin && plugin->interfaceId() == KivoUtils::EXT_KIVO_PLUGIN &&
              same(plugin->interfaceName(), "EXT_KIVO_PLUGIN") && plugin->ownerPlugin() == instance,
          "EXT_KIVO_PLUGIN interface");
    check(static_cast<Plugin*>(instance)->getPluginDesc() == desc, "getPluginDesc");
    check(instance->findInterface(0x12345678ull) == nullptr, "unknown interface");
    // paramList is read as a data member, not through a call, so both sides must agree on the
    // interface's memory layout as well as on its virtual table.
    if (plugin && plugin->paramList) {
        KivoUtils::KivoParameterList* params = plugin->paramList;
        char reason[128] = "";
        check(params->setInt("tile", 2, reason, sizeof reason), "setInt tile");
        check(params->setFloat("jitter", 0.5f, reason, sizeof reason), "setFloat jitter");
        // The reason is compared only after the call was refused, because && evaluates from left
        // to right.
        check(!params->setInt("nope", 1, reason, sizeof reason) &&
                  same(reason, "unknown parameter \"nope\""),
              "an unknown parameter is refused with its reason");
        check(!params->setFloat("tile", 1.0f, reason, sizeof reason) &&
                  same(reason, "wrong kind: parameter \"tile\" is integer, not float"),
              "a parameter of another kind is refused with its reason");
        // Eight bytes hold seven characters and the terminating NUL, so "unknown parameter ..." is
        // cut after "unknown".
        char shortReason[8];
        check(!params->setInt("nope", 1, shortReason, sizeof shortReason) &&
                  same(shortReason, "unknown"),
              "a reason is cut to the buffer");
        // A caller that does not want a reason passes null and a size of 0.
        check(params->reset("tile", nullptr, 0), "reset");
        check(params->outputTextureFloat("out_alpha") != nullptr &&
                  params->outputTexture("out_transparency") != nullptr,
              "output rows answer their sub-textures");
        AColor lower, upper;
        texture->evalColorBounds(&lower, &upper);
        check(lower.r <= upper.r && lower.alpha <= upper.alpha, "colour bounds");
    }
    // The interface and parameter pointers above belong to the instance and must not be used after
    // this call. It also runs when an interface was missing.
    desc->deletePlugin(instance);
}

// The golden table through the DLL, and the render's objects all released after it.
void checkGoldenTable(PluginDesc* desc) {
    // golden::run asks as thread 0 and thread 1, hence two threads. A renderer of its own makes
    // the counters below cover this table alone.
    reliability::Renderer renderer(2);
    const int differences =
        golden::countDifferences(desc, renderer, kExpected, kExpectedCount, reportDifference);
    std::printf("msabi_host: golden table: %d rows, %d differences from the Linux build\n",
                kExpectedCount, differences);
    check(differences == 0, "golden table equals the Linux build's, bit for bit");
    // These two checks make sure that the matching rows came from a texture that really made and
    // sampled bitmaps.
    check(renderer.bitmapClass.created.load() > 0, "the texture made BitmapBuffer instances");
    check(renderer.bitmapClass.lookups.load() > 0, "the texture sampled its bitmap");
    // golden::run has deleted its textures by now, so an instance still alive here was left
    // behind.
    check(renderer.bitmapClass.alive() == 0, "every BitmapBuffer instance was deleted");
    check(renderer.bitmapClass.outOfOrder.load() == 0, "BitmapBuffer calls in order");
    // Needed for the next check: with no UV noise at all, zero published and zero withdrawn would
    // be equal too.
    check(renderer.noisePublished.load() > 0, "UV noise published the noise service");
    check(renderer.noisePublished.load() == renderer.noiseWithdrawn.load() &&
              !renderer.hasNoiseService(),
          "the noise service was withdrawn after its last render");
}

// The first row of the golden table (case 0, point 0) from an existing instance.
bool answersFirstRow(reliability::Texture& t, reliability::Renderer& renderer,
                     reliability::Generator& generator, harness::TestAttributeSource& wood) {
    // Repeats by hand what golden::run does for its first case, which sets no parameters; the
    // instance must therefore still have its defaults apart from the generator set here.
    t.params->setPlugin("uvwgen", &generator);
    t.plugin->renderBegin(&renderer);
    t.plugin->frameBegin(&renderer);
    harness::TestShadingContext sc;
    sc.render = &renderer;
    sc.attributes = &wood;
    // The same position and footprint as the first entry of kPoints in golden_queries.cpp; the two
    // have to change together.
    sc.uvw = KivoUtils::Vector{0.1f, 0.2f, 0.0f};
    sc.duvw = KivoUtils::Vector{0.01f, 0.02f, 0.0f};
    const AColor c = t.color->evalColor(sc);
    t.plugin->frameEnd(&renderer);
    t.plugin->renderEnd(&renderer);
    // These are the instance's answers. They cover the first four of the row's 13 values, the
    // colour with its alpha, so 16 bytes are compared.
    const float want[4] = {c.r, c.g, c.b, c.alpha};
    return std::memcmp(want, kExpected[0].bits, sizeof want) == 0;
}

// The plug-in's allocation failure: a render of more threads than the address space holds
// tables for fails in renderBegin with the char * of the diagnostic allocator, as a Microsoft
// C++ exception; the same instance then renders normally.
void checkAllocationFailure(PluginDesc* desc) {
    // At four bytes a thread, 0x3fffffff threads need 4294967292 bytes, the figure the message
    // must name: nearly all of a 32-bit address space, yet the product still fits in 32 bits.
    reliability::Renderer huge(0x3fffffff);
    reliability::Renderer renderer(2);
    reliability::Generator generator;
    harness::TestAttributeSource wood("wood.png");
    // Declared last, so it is destroyed before the renderers, the generator and the attribute
    // source it was given.
    reliability::Texture t(desc);
    bool caught = false;
    try {
        t.plugin->renderBegin(&huge);
    } catch (char* text) {
        caught = true;
        std::printf("msabi_host: caught char *: %s\n", text);
        check(startsWith(text, "Memory allocation failure; 4294967292 bytes requested; "),
              "the failure text names the request");
    }
    check(caught, "the allocation failure is caught as char *");
    // renderEnd is called although renderBegin threw: the instance has to accept the pair in this
    // state as well.
    t.plugin->renderEnd(&huge);
    // Uses the renderer of two threads, so leftovers of the failed render would show in the colour
    // or as another exception.
    check(answersFirstRow(t, renderer, generator, wood), "the same instance renders again");

    // A char * exception also matches a void * handler by pointer conversion. In this ABI the
    // thrown object's type data has to list void * among the catchable types, so this tests more
    // than the first round did.
    caught = false;
    try {
        t.plugin->renderBegin(&huge);
    } catch (void* text) {
        // Only the start of the text is compared; the size was checked above. A different text
        // leaves caught false.
        caught = startsWith(static_cast<const char*>(text), "Memory allocation failure; ");
    }
    check(caught, "the allocation failure is caught as void *");
    t.plugin->renderEnd(&huge);
    check(answersFirstRow(t, renderer, generator, wood), "and renders again after that");
    // t still exists here, so the bitmaps must have been released when the renders ended, not by
    // deleting the texture.
    check(renderer.bitmapClass.alive() == 0 && !renderer.hasNoiseService(),
          "nothing of those renders is left");
}

// A "BitmapBuffer" class whose newPlugin raises the host's own allocation failure, a char *
// thrown by this module, into the plug-in's binding.
class RaisingBitmapClass final : public KivoUtils::KivoPluginDesc {
public:
    RaisingBitmapClass() : KivoPluginDesc(nullptr) {}
    PluginId getClassId() override { return 0x424D4246ull; }
    PluginBase* newPlugin(void*) override {
        // Counted before the throw, since nothing after it runs.
        ++raised;
        throw kText;
    }
    // newPlugin never returns an instance, so there is nothing to delete.
    void deletePlugin(PluginBase*) override {}
    int supportsInterface(PluginId) override { return 0; }
    const char* getName() override { return "BitmapBuffer"; }

    // Must stay a non-const array: it is thrown as char *, while a const one would be thrown as
    // const char * and pass by the char * handler. Being static, it has one address, by which
    // checkHostException recognises it.
    static char kText[];
    int raised = 0;
};
char RaisingBitmapClass::kText[] = "host allocation failure";

// Leads a search for the bitmap class to RaisingBitmapClass: findInterface answers the access
// object, that gives the registry, and the registry knows "BitmapBuffer" alone. Other interface
// ids go to the base class.
class RaisingRenderer final : public KivoUtils::KivoRenderer {
public:
    // The base is constructed before settings, so its constructor may keep the address but not
    // read through it. threadCount is set in the body, when the member exists.
    RaisingRenderer() : KivoRenderer(&settings) { settings.threadCount = 2; }
    PluginInterface* findInterface(PluginId id) override {
        return id == KivoUtils::kClassRegistryAccessId ? &access : KivoRenderer::findInterface(id);
    }
    // Members are constructed in order of declaration: bitmapClass, registry and access follow one
    // another because each later one takes the address of the one before.
    RaisingBitmapClass bitmapClass;

private:
    class Registry final : public KivoUtils::ClassRegistry {
    public:
        explicit Registry(PluginDesc* bitmaps) : bitmaps(bitmaps) {}
        PluginDesc* findPluginDesc(const char* name) override {
            return same(name, "BitmapBuffer") ? bitmaps : nullptr;
        }

    private:
        PluginDesc* bitmaps;
    };
    class Access final : public KivoUtils::ClassRegistryAccess {
    public:
        explicit Access(Registry* registry) : registry(registry) {}
        PluginBase* ownerPlugin() override { return nullptr; }
        KivoUtils::ClassRegistry* getClassRegistry() override { return registry; }

    private:
        Registry* registry;
    };
    KivoUtils::KivoRenderSettings settings;
    Registry registry{&bitmapClass};
    Access access{&registry};
};

// CreateThread passes a single pointer, so the texture and the context travel together; neither is
// owned here.
struct Query {
    KivoUtils::TextureInterface* texture;
    harness::TestShadingContext* sc;
};

// The colour is dropped, because what counts is that the call returns and the thread ends.
DWORD WINAPI queryOnThread(LPVOID argument) {
    auto* query = static_cast<Query*>(argument);
    query->texture->evalColor(*query->sc);
    return 0;
}

// The host's exception leaves through the plug-in's frames: its binding, which holds the
// bind lock, is unwound and the lock released, so a query on another thread goes through.
void checkHostException(PluginDesc* desc) {
    // The same sequence as a normal render, but with a renderer whose bitmap class throws during
    // the first colour query.
    RaisingRenderer renderer;
    reliability::Generator generator;
    harness::TestAttributeSource wood("wood.png");
    reliability::Texture t(desc);
    t.params->setPlugin("uvwgen", &generator);
    t.plugin->renderBegin(&renderer);
    t.plugin->frameBegin(&renderer);
    harness::TestShadingContext sc;
    sc.render = &renderer;
    sc.attributes = &wood;
    sc.thread = 0;
    sc.uvw = KivoUtils::Vector{0.3f, 0.6f, 0.0f};
    bool caught = false;
    try {
        t.color->evalColor(sc);
    } catch (char* text) {
        // Compares addresses, not characters: the very pointer thrown by the host has to arrive,
        // not a copy of its text.
        caught = text == RaisingBitmapClass::kText;
    }
    // A count of 1 shows that the exception did come from newPlugin and that the query tried it
    // once.
    check(caught && renderer.bitmapClass.raised == 1,
          "the host's char * comes back through the plug-in");

    // A copy keeps the renderer, the attributes and the position; the thread index and the tag are
    // changed to make it a query of its own.
    harness::TestShadingContext other = sc;
    other.thread = 1;
    other.tag = 2;
    Query query{t.color, &other};
    // It takes a second system thread to see a lock left held: a re-entrant lock would let its
    // owner, this thread, in again.
    HANDLE thread = CreateThread(nullptr, 0, queryOnThread, &query, 0, nullptr);
    check(thread != nullptr, "CreateThread");
    if (thread) {
        // The limit of 20 seconds turns a query that stays blocked into a failed check instead of
        // a host that hangs.
        check(WaitForSingleObject(thread, 20000) == WAIT_OBJECT_0,
              "a query on another thread is not held by the bind lock");
        CloseHandle(thread);
    }
    // The frame and the render are closed as usual, although a query inside them ended in an
    // exception.
    t.plugin->frameEnd(&renderer);
    t.plugin->renderEnd(&renderer);
}

// Static thread-local storage of a module in this ABI (the runtime's TLS directory): each
// thread starts from the initial value and keeps its own copy.
thread_local int threadCounter = 5;

// A new thread starts from 5 and not from the main thread's 6, so it hands back 15.
DWORD WINAPI countOnThread(LPVOID result) {
    threadCounter += 10;
    *static_cast<int*>(result) = threadCounter;
    return 0;
}

// The main thread goes from 5 to 6 before the other thread starts. With one shared variable both
// values would be 16; with separate copies they are 6 and 15. This holds only while the counter is
// untouched, so the function can run once.
void checkThreadLocal() {
    threadCounter += 1;
    // Starts at 0, so a thread that could not be created fails the check below as well.
    int other = 0;
    HANDLE thread = CreateThread(nullptr, 0, countOnThread, &other, 0, nullptr);
    if (thread) {
        WaitForSingleObject(thread, 20000);
        CloseHandle(thread);
    }
    check(threadCounter == 6 && other == 15, "thread_local data is per thread");
}

}  // namespace

int main(int, char**) {
    checkThreadLocal();
    HMODULE library = LoadLibraryA(KIVO_PLUGIN_PATH);
    // The path is joined to the text at compile time, so KIVO_PLUGIN_PATH has to be a string
    // literal.
    check(library != nullptr, "LoadLibrary " KIVO_PLUGIN_PATH);
    if (!library) return 1;
    auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(GetProcAddress(library, "getLibDesc"));
    check(getLibDesc != nullptr, "getLibDesc exported");
    PluginLibDesc* lib = getLibDesc ? getLibDesc() : nullptr;
    FirstDesc descs;
    // The function's answer and the number of calls the receiver got are checked separately.
    if (lib) check(lib->enumPluginDescs(&descs) == 1, "enumPluginDescs answers 1");
    check(descs.count == 1, "one plug-in class");
    if (lib && descs.first) {
        // Measured after the first output, whose stream buffer stays allocated.
        std::printf("msabi_host: %s loaded\n", KIVO_PLUGIN_PATH);
        // Taken after loading and enumeration, so what the library allocated up to then is part of
        // the baseline and not counted as left over.
        const unsigned long heapBefore = heapInUse();
        checkRegistration(lib, descs.first);
        checkInstance(descs.first);
        checkGoldenTable(descs.first);
        checkAllocationFailure(descs.first);
        checkHostException(descs.first);
        const unsigned long heapAfter = heapInUse();
        std::printf("msabi_host: heap in use %lu bytes before the instances, %lu after\n",
                    heapBefore, heapAfter);
        // The figures must be equal to the byte, so anything the checks leave allocated shows. A
        // baseline of 0 means the walk failed, and two failed walks must not pass as equal.
        check(heapBefore != 0 && heapAfter == heapBefore,
              "deleting every instance gives back all of their memory");
    }
    // Comes after the last use of lib and the descriptor, which point into the library and are
    // invalid once it is unloaded.
    check(FreeLibrary(library) != 0, "FreeLibrary");
    std::printf("msabi_host: %d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
