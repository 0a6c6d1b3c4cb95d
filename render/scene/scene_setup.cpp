/*
 * Turns a parsed scene into what a render works on: plug-in instances with their parameters set
 * and connected, render objects bound to texture outputs and, with a camera, a ray scene. The
 * constructor does this in a fixed order, since each step looks up by name what earlier ones made:
 * generators, texture instances, parameters, the loop check, objects, animations, camera. Any
 * problem ends in fail, whose HostError starts with the scene's source, and the constructor then
 * deletes the instances made so far. After that applyFrame sets a frame's animated values and
 * camera, makeCamera builds the view from that camera, and the begin and end calls go to each
 * texture.
 */
#include "render/scene/scene_setup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>

#include "host/identifiers.h"
#include "render/engine/class_registry.h"
#include "render/engine/host_error.h"
#include "render/geometry/camera.h"
#include "render/geometry/mesh_files.h"
#include "render/geometry/ray_scene.h"
#include "render/geometry/shapes.h"
#include "render/scene/constant_textures.h"

namespace refhost {

using KivoUtils::KivoParamKind;
using KivoUtils::KivoParamRow;

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// An empty list reads "none", so a message that lists names in brackets does not end in an empty
// pair.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

// Levenshtein distance: the fewest insertions, deletions and substitutions that turn a into b. A
// swap of neighbours counts as two, so "widht" is 2 from "width". One row of the usual table is
// kept and overwritten for each character of a.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j - 1, which the loop has already overwritten
        // in row[j - 1] by the time column j needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            // The three ways to get here: drop a's character, insert b's, or pair the two, which
            // costs 0 when they are equal and 1 when not.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

bool isOutput(KivoParamKind kind) {
    return kind == KivoParamKind::OutputTexture || kind == KivoParamKind::OutputTextureFloat;
}

// What a parameter of each kind takes in a scene file.
std::string expected(KivoParamKind kind) {
    // Each text completes the "takes ..., got ..." message of setParameter's wrongKind, so it is a
    // phrase without a full stop.
    switch (kind) {
        case KivoParamKind::Int:
            return "an integer (or true/false)";
        case KivoParamKind::Bool:
            return "true, false or an integer";
        case KivoParamKind::Float:
            return "a number";
        case KivoParamKind::Texture:
            return "a colour: [r, g, b], [r, g, b, a] or {\"connect\": \"texture.output\"}";
        case KivoParamKind::TextureFloat:
            return "a float: a number or {\"connect\": \"texture.output\"}";
        case KivoParamKind::Plugin:
            return "the name of a UVW generator, \"object\" or null";
        default:
            return "nothing: it is an output";
    }
}

// True only for an object whose single key is "connect" with a well-formed reference, which is
// then written to ref. contains is tested before the lookup because operator[] on a const Json
// requires the key to exist. An object with a second key is no connection and ends as a value of
// the wrong kind.
bool isConnection(const Json& v, OutputRef* ref) {
    return v.is_object() && v.size() == 1 && v.contains("connect") && v["connect"].is_string() &&
           parseOutputRef(v["connect"].get<std::string>(), ref);
}

// Three or four numbers. The callers read a missing fourth as alpha 1. The numbers themselves are
// not limited to 0..1.
bool isColor(const Json& v) {
    if (!v.is_array() || v.size() < 3 || v.size() > 4) return false;
    return std::all_of(v.begin(), v.end(), [](const Json& x) { return x.is_number(); });
}

std::string shown(const Json& v) { return shownValue(v); }

// The documented ranges of TexCustomBitmap's parameters (as docs/texture-parameters.md lists
// them under "Ranges") and what the texture does with a value outside one. The plug-in takes every
// value and handles it as said here, so the host sets the value as given and only warns.
struct ParameterRange {
    const char* parameter;
    double lowest;
    bool lowestIncluded;   // false: the range is above lowest
    double highest;        // included; infinity: no upper end
    const char* below;     // what the texture does below the range
    const char* atLowest;  // with the lowest value itself when it is excluded, or null: below
    const char* above;     // what it does above the range
};

// No value compares greater than infinity, so outOfRange needs no special case for a range without
// an upper end, and rangeText recognises one by equality.
constexpr double kNoEnd = std::numeric_limits<double>::infinity();
constexpr char kTexCustomBitmap[] = "TexCustomBitmap";

// These texts end checkRange's warning, after "; " or after "; at <value> ", so they start in
// lower case and carry no full stop. They are literals, so the pointers outOfRange returns stay
// valid.
constexpr const char* kActsAsOn = "the texture takes it as 1, as it does any value but 0";
constexpr const char* kActsAsTrue = "the texture takes it as true, as it does any value but 0";
constexpr const char* kAlphaFromIntensity =
    "in order 0 (compatibility_with 0) the alpha stays as with false, in order 1 it becomes the "
    "luminance as with true";
constexpr const char* kTileOutOfRange =
    "the texture hands it to its bitmap's filtered lookups, which tile in u and v as with 1";
constexpr const char* kWholeBitmap = "the texture shows the whole bitmap, as with 0";
constexpr const char* kNoValidUvw =
    "crop and place find no valid UVW (the texture gives its nouvw_color)";
constexpr const char* kMirroredSector =
    "crop mirrors the sector, and place finds no valid UVW (the texture gives its nouvw_color)";
constexpr const char* kLargerSector =
    "crop shows beyond the bitmap's edge what \"tile\" wraps there, and place draws the "
    "bitmap larger than a tile";
constexpr const char* kJitterOutOfTile =
    "place moves the bitmap by up to (1 - w) times it, which can take it partly or wholly out "
    "of its tile";

// Fields in order: name, lowest, whether it is included, highest, then the texts for below, at the
// excluded lowest, and above. For "w", -0.5 gives kMirroredSector, 0 gives kNoValidUvw, 1 gives no
// warning and 1.5 gives kLargerSector. atLowest is null where the lowest value is included, and
// above is null where the range has no upper end, as neither can be reached there.
constexpr ParameterRange kParameterRanges[] = {
    {"alpha_from_intensity", 0, true, 2, kAlphaFromIntensity, nullptr, kAlphaFromIntensity},
    {"invert", 0, true, 1, kActsAsTrue, nullptr, kActsAsTrue},
    {"invert_alpha", 0, true, 1, kActsAsTrue, nullptr, kActsAsTrue},
    {"tile", 0, true, 3, kTileOutOfRange, nullptr, kTileOutOfRange},
    {"placement_type", 0, true, 2, kWholeBitmap, nullptr, kWholeBitmap},
    {"w", 0, false, 1, kMirroredSector, kNoValidUvw, kLargerSector},
    {"h", 0, false, 1, kMirroredSector, kNoValidUvw, kLargerSector},
    {"jitter", 0, true, 1, kJitterOutOfTile, nullptr, kJitterOutOfTile},
    {"tile_u", 0, true, 1, kActsAsOn, nullptr, kActsAsOn},
    {"tile_v", 0, true, 1, kActsAsOn, nullptr, kActsAsOn},
    {"uv_noise_on", 0, true, 1, kActsAsOn, nullptr, kActsAsOn},
    {"uv_noise_animate", 0, true, 1, kActsAsOn, nullptr, kActsAsOn},
    // The noise stops at 128 levels, where the frequency reaches infinity in single precision.
    {"uv_noise_levels", 0, true, 128, "the noise adds no level and shifts nothing", nullptr,
     "the texture stops at 128 levels, as every further one has an infinite frequency and adds "
     "nothing"},
    {"uv_noise_size", 0, false, kNoEnd,
     "the noise is the one of the size above 0 at mirrored coordinates",
     "the noise is infinitely fine and shifts nothing", nullptr},
};

// Null means there is nothing to check: the table describes one class only, so a parameter of the
// same name in another class gets no warning. The pointer goes into the static table.
const ParameterRange* rangeOf(const std::string& className, const std::string& parameter) {
    if (className != kTexCustomBitmap) return nullptr;
    for (const ParameterRange& r : kParameterRanges) {
        if (parameter == r.parameter) return &r;
    }
    return nullptr;
}

// "[0, 3]", "(0, 1]", "(0, inf)".
std::string rangeText(const ParameterRange& r) {
    // %g writes 128 as "128", where std::to_string would give "128.000000".
    const auto number = [](double x) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", x);
        return std::string(text);
    };
    // An infinite end takes a round bracket, as the value itself does not belong to the range.
    return (r.lowestIncluded ? "[" : "(") + number(r.lowest) + ", " +
           (r.highest == kNoEnd ? std::string("inf)") : number(r.highest) + "]");
}

// What the texture does with value, or null when value lies in the range. NaN cannot come
// from a scene file.
const char* outOfRange(const ParameterRange& r, double value) {
    if (value > r.highest) return r.above;
    if (value < r.lowest || (value == r.lowest && !r.lowestIncluded)) {
        // The lowest value gets here only when it is excluded. Without a text of its own it is
        // handled like the values below it.
        return value == r.lowest && r.atLowest ? r.atLowest : r.below;
    }
    return nullptr;
}

// wantFloat has three settings: 1 lists the float outputs, 0 the colour outputs and any negative
// value both. Null rows give an empty list, which joined shows as "none".
std::vector<std::string> outputsOf(const KivoUtils::KivoParameterListDesc* rows, int wantFloat) {
    std::vector<std::string> names;
    for (int i = 0; rows && i < rows->rowCount(); ++i) {
        const KivoParamRow* row = rows->row(i);
        const bool isFloat = row->kind == KivoParamKind::OutputTextureFloat;
        if (isOutput(row->kind) && (wantFloat < 0 || isFloat == (wantFloat == 1))) {
            names.push_back(row->name);
        }
    }
    return names;
}

}  // namespace

// log may be null, which turns the warnings off but not the errors. sceneCamera keeps the camera
// as the file gives it, while frameCamera is the one makeCamera reads; starting them equal lets
// makeCamera work before the first applyFrame.
SceneSetup::SceneSetup(const SceneDescription& scene, ClassTable& classes, MessageLog* log)
    : source(scene.source),
      log(log),
      animations(scene.animations),
      sceneCamera(scene.camera),
      frameCamera(scene.camera),
      lightingDesc(scene.lighting) {
    // A constructor that throws does not get its own destructor run, so the plug-in instances have
    // to be deleted in the catch below. The other members clean up after themselves.
    try {
        for (const UvwGenDesc& g : scene.uvwgens) {
            Generator gen;
            gen.name = g.name;
            if (g.kind == UvwGenDesc::Kind::Polar) {
                gen.mapping = std::make_unique<PolarMapping>(g.repeat, g.offset, g.rotation);
            } else {
                gen.mapping = std::make_unique<PlanarMapping>(g.repeat, g.offset, g.rotation);
            }
            // The plug-in gets a raw pointer to the mapping. Both live on the heap, so their
            // addresses hold when gen is moved into the list, and the pointers that textures and
            // objects take from it hold too.
            gen.plugin = std::make_unique<UvwGeneratorPlugin>(gen.mapping.get(), g.uvSet);
            gen.uvSet = g.uvSet;
            generators.push_back(std::move(gen));
        }
        // Every instance is made before any parameter is set, so a texture can connect to one that
        // comes later in the file. It also means that textures no longer grows while the loop
        // below holds a reference into it.
        for (const TextureDesc& t : scene.textures) createTexture(t, classes);
        // createTexture adds exactly one entry or throws, so textures[i] belongs to
        // scene.textures[i].
        for (std::size_t i = 0; i < scene.textures.size(); ++i) {
            Texture& t = textures[i];
            bool uvwgenGiven = false;
            for (const auto& [name, value] : scene.textures[i].params) {
                setParameter(t, name, value);
                // Naming the parameter is what counts, not its value: "uvwgen": null is a choice
                // of no generator and is not replaced by the object's generator below.
                uvwgenGiven = uvwgenGiven || name == "uvwgen";
            }
            // Unless the scene says otherwise, a texture maps through each object's generator.
            const KivoParamRow* row = t.params->description()->findRow("uvwgen");
            // A class may have no such parameter, or one of another kind. Those textures are left
            // as they are.
            if (!uvwgenGiven && row && row->kind == KivoParamKind::Plugin) {
                t.params->setPlugin("uvwgen", &objectGenerator);
            }
        }
        // The connections are recorded by setParameter, so the check has to wait until the
        // parameters of all textures are set.
        checkLoops();
        for (const ObjectDesc& o : scene.objects) addObject(o);
        for (const AnimationDesc& a : animations) {
            // A camera animation names no texture to look up. Its values are tested further down,
            // by building a camera from them.
            if (a.camera != AnimationDesc::CameraValue::None) continue;
            const int i = findTexture(a.texture);
            if (i < 0) fail("animate: unknown texture " + inQuotes(a.texture));
            const KivoParamRow* row =
                textures[static_cast<std::size_t>(i)].params->description()->findRow(
                    a.parameter.c_str());
            // Only a plain float row will do, since applyFrame sets the value with setFloat. A row
            // of kind TextureFloat is refused here even if the scene gave it a plain number.
            if (!row || row->kind != KivoParamKind::Float) {
                fail("animate: " + inQuotes(a.parameter) + " is not a float parameter of texture " +
                     inQuotes(a.texture));
            }
            // The parameter runs linearly between the two, so it leaves its range only if
            // one of them does.
            const std::string from = shown(Json(a.from)), to = shown(Json(a.to));
            std::string run = "animated from ";
            run += from;
            run += " to ";
            run += to;
            // For "w" from 0.5 to 1.5 only the second end lies outside, and the message says "w
            // animated from 0.5 to 1.5 lies outside (0, 1]". If the parameter's fixed value was
            // already warned about, checkRange stays silent here.
            checkRange(textures[static_cast<std::size_t>(i)], a.parameter,
                       {{a.from, from}, {a.to, to}}, run);
        }
        if (scene.hasCamera) {
            buildRayScene();
            // Both ends of a camera move must give a view (the frames between them are
            // checked as they come).
            makeCamera(scene.width, scene.height, false);
            // With 10 frames this is index 9 of 10, where every animated value has reached its
            // "to". With a single frame it is index 0, which gives the "from" values.
            frameCamera = cameraAt(std::max(0, scene.frames - 1), scene.frames);
            // The camera itself is dropped; what matters is whether its constructor throws. warn
            // is false, so the one warning about a camera inside an object is left for a later
            // call.
            makeCamera(scene.width, scene.height, false);
            // Undoes the change made for the check, so that the setup starts out with the scene's
            // own camera.
            frameCamera = sceneCamera;
        }
    } catch (...) {
        // Last made, first deleted, as in the destructor. The constants and generators that the
        // instances were given are members, so they still exist while this loop runs.
        for (auto it = textures.rbegin(); it != textures.rend(); ++it) {
            it->desc->deletePlugin(it->instance);
        }
        textures.clear();
        throw;
    }
}

// Picks the attribute's type from the JSON value. Booleans, null, objects and arrays that are not
// colours are refused. where says whose attribute it is and starts the message.
void SceneSetup::setAttribute(AttributeSource& source, const std::string& name, const Json& value,
                              const std::string& where) const {
    if (value.is_string()) {
        source.setString(name, value.get<std::string>());
    } else if (value.is_number_integer() && value >= std::numeric_limits<int>::min() &&
               value <= std::numeric_limits<int>::max()) {
        source.setInt(name, value.get<int>());
    } else if (value.is_number()) {
        // Takes fractions, and also whole numbers that miss the int branch: 3000000000 is above
        // 2147483647 and is set as a float.
        source.setFloat(name, value.get<float>());
    } else if (isColor(value)) {
        source.setColor(name, KivoUtils::AColor{value[0].get<float>(), value[1].get<float>(),
                                                value[2].get<float>(),
                                                value.size() == 4 ? value[3].get<float>() : 1.0f});
    } else {
        fail(where + ", attribute " + inQuotes(name) +
             ": expected a string, a number or a colour, got " + shown(value));
    }
}

// Reads each path once and keeps the result, so scene objects that name the same file share its
// meshes, and buildRayScene can recognise them by address. When reading throws, nothing is kept
// for that path.
const std::vector<MeshObject>& SceneSetup::meshFile(const std::string& path) {
    for (const auto& [p, objects] : meshFiles) {
        if (p == path) return objects;
    }
    std::vector<MeshObject> objects = readMeshFile(path);
    // Triangles without area were dropped by the reading; each mesh is said once.
    std::vector<const TriangleMesh*> said;
    for (const MeshObject& m : objects) {
        if (m.mesh->droppedTriangles == 0 || !log) continue;
        // Several objects of a file can share one mesh. It is told apart by address, and the
        // warning names the first object that uses it.
        if (std::find(said.begin(), said.end(), m.mesh.get()) != said.end()) continue;
        said.push_back(m.mesh.get());
        log->write(path + ": warning: " + inQuotes(m.name) + ": dropped " +
                   std::to_string(m.mesh->droppedTriangles) +
                   " triangles without area (two corners at one place, or all three on a "
                   "line)\n");
    }
    meshFiles.emplace_back(path, std::move(objects));
    return meshFiles.back().second;
}

// Makes the render objects of one 3D scene object: one for a built-in shape, or one for each
// object in a mesh file. All start as copies of prototype, which already carries the colour, alpha
// and mapping that addObject resolved.
void SceneSetup::addSolid(const ObjectDesc& d, const RenderObject& prototype) {
    const std::string where = "object " + inQuotes(d.name);
    if (d.shape.kind != ShapeDesc::Kind::Mesh) {
        // Plane is the starting value, so that kind needs no case below. The flat kinds do not get
        // here, as addObject calls this for the others only.
        ShapeKind kind = ShapeKind::Plane;
        switch (d.shape.kind) {
            case ShapeDesc::Kind::Box:
                kind = ShapeKind::Box;
                break;
            case ShapeDesc::Kind::Sphere:
                kind = ShapeKind::Sphere;
                break;
            case ShapeDesc::Kind::Cylinder:
                kind = ShapeKind::Cylinder;
                break;
            default:
                break;
        }
        addPlaced(prototype, attributesOf(d, nullptr),
                  Placement{makeShape(kind), d.shape.transform});
        return;
    }
    // A pointer, because a reference could not be set inside the try and used after it. It is not
    // null past the catch, since fail throws.
    const std::vector<MeshObject>* read = nullptr;
    try {
        read = &meshFile(d.shape.meshPath);
    } catch (const HostError& e) {
        // Rethrown so that the message also names the scene and the object that asked for the
        // file.
        fail(where + ": " + e.what());
    }
    const std::vector<MeshObject>& file = *read;
    for (const MeshObject& m : file) {
        RenderObject o = prototype;
        // Object "lamp" with a file object "shade" becomes "lamp/shade", which is the name that
        // later messages show.
        o.name = d.name + "/" + m.name;
        addPlaced(o, attributesOf(d, &m), Placement{m.mesh, d.shape.transform * m.transform});
    }
}

// Gives every render object a source of its own, as two objects of one file can carry different
// attributes. from is null for shapes that come from no file.
std::unique_ptr<AttributeSource> SceneSetup::attributesOf(const ObjectDesc& d,
                                                          const MeshObject* from) const {
    auto attributes = std::make_unique<AttributeSource>();
    const std::string where = "object " + inQuotes(d.name);
    for (const auto& [name, value] : d.attributes) setAttribute(*attributes, name, value, where);
    // The file's attributes of each of its objects go over the scene object's.
    if (from) {
        // A bad attribute that comes from the mesh file is reported against that file and its
        // object, since the scene's own text does not contain it.
        const std::string inFile = d.shape.meshPath + ": object " + inQuotes(from->name);
        for (const auto& [name, value] : from->attributes) {
            setAttribute(*attributes, name, value, inFile);
        }
    }
    return attributes;
}

// Adds to renderObjects and placements together, so one index serves both lists; buildRayScene
// relies on this. Flat objects go into renderObjects alone, so they must not be mixed with solids
// when a ray scene is built.
void SceneSetup::addPlaced(RenderObject o, std::unique_ptr<AttributeSource> attributes,
                           Placement placement) {
    // Taken before the move below, which leaves attributes empty. The source stays at the same
    // address, now owned by attributeSources.
    o.attributes = attributes.get();
    attributeSources.push_back(std::move(attributes));
    renderObjects.push_back(o);
    placements.push_back(std::move(placement));
}

// Builds the ray scene from all placements: meshes and instances first, then commit. It has to run
// after the last addObject.
void SceneSetup::buildRayScene() {
    rays = std::make_unique<RayScene>();
    std::vector<std::pair<const TriangleMesh*, int>> meshes;  // each mesh added once
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const Placement& p = placements[i];
        int index = -1;
        for (const auto& [mesh, at] : meshes) {
            if (mesh == p.mesh.get()) index = at;
        }
        // Two objects placing the same mesh add it once and get two instances of it, each with its
        // own transform.
        if (index < 0) {
            index = rays->addMesh(p.mesh);
            meshes.emplace_back(p.mesh.get(), index);
        }
        try {
            // i goes along as the instance's number, so that what a ray query returns can be used
            // as an index into renderObjects, as makeCamera does.
            rays->addInstance(index, p.transform, static_cast<int>(i));
        } catch (const HostError& e) {
            fail("object " + inQuotes(renderObjects[i].name) + ": " + e.what());
        }
    }
    try {
        rays->commit();
    } catch (const HostError& e) {
        // Unlike a failed instance, a failed commit belongs to no single object, so only the scene
        // is named.
        fail(e.what());
    }
}

// Builds the camera from frameCamera, so applyFrame has to come first for each frame. A
// description that gives no view ends in an error that starts with "camera:". With warn set, rays
// must exist, so buildRayScene must have run.
std::unique_ptr<PerspectiveCamera> SceneSetup::makeCamera(int width, int height, bool warn) {
    std::unique_ptr<PerspectiveCamera> camera;
    try {
        camera = std::make_unique<PerspectiveCamera>(frameCamera, width, height);
    } catch (const HostError& e) {
        fail(std::string("camera: ") + e.what());
    }
    // warnedInside limits this to one message for the whole setup, however many frames the camera
    // spends inside an object.
    if (warn && !warnedInside && log) {
        const int inside = rays->enclosingObject(camera->position());
        // 0 is the first object's index; only a negative result means that the camera is in the
        // open.
        if (inside >= 0) {
            warnedInside = true;
            const Vec3 p = camera->position();
            // %g takes at most 13 characters, as in -1.23457e-308, so three numbers with brackets
            // and separators need 45 and the terminator.
            char at[96];
            std::snprintf(at, sizeof at, "(%g, %g, %g)", p.x, p.y, p.z);
            log->write(source + ": warning: the camera at " + at + " lies inside object " +
                       inQuotes(renderObjects[static_cast<std::size_t>(inside)].name) +
                       ", which hides the scene from it\n");
        }
    }
    return camera;
}

// Runs only if the constructor finished. The body comes before the members are destroyed, so the
// constants and generators that the instances point to outlive them.
SceneSetup::~SceneSetup() {
    for (auto it = textures.rbegin(); it != textures.rend(); ++it) {
        it->desc->deletePlugin(it->instance);
    }
}

// Does not return. Callers count on this: the code after a failed check goes on as if the check
// had passed.
void SceneSetup::fail(const std::string& what) const { throw HostError(source + ": " + what); }

// Makes the instance and checks that it is a texture. Its parameters are left for setParameter.
void SceneSetup::createTexture(const TextureDesc& d, ClassTable& classes) {
    const std::string where = "texture " + inQuotes(d.name);
    PluginDesc* desc = classes.findPluginDesc(d.className.c_str());
    if (!desc) {
        fail(where + ": unknown plug-in class " + inQuotes(d.className) +
             " (registered classes: " + joined(classes.classNames()) + ")");
    }
    Texture t;
    t.name = d.name;
    t.className = d.className;
    t.desc = desc;
    t.instance = desc->newPlugin(nullptr);
    if (!t.instance) fail(where + ": class " + inQuotes(d.className) + " made no instance");
    // Stored before the checks below, so that if one of them fails the constructor's catch finds
    // the instance and deletes it.
    textures.push_back(t);
    PluginInterface* plugin = t.instance->findInterface(KivoUtils::EXT_KIVO_PLUGIN);
    KivoUtils::KivoParameterList* params =
        plugin ? static_cast<KivoUtils::KivoPluginInterface*>(plugin)->paramList : nullptr;
    // A "color" output is required because a colour connection that names no output falls back to
    // it. params is tested first, as an instance without the interface leaves it null.
    if (!params || !params->outputTexture("color")) {
        fail(where + ": class " + inQuotes(d.className) +
             " makes no textures (its instances have no \"color\" output)");
    }
    // push_back stored a copy of t, so the remaining fields are set on that copy.
    textures.back().plugin = static_cast<KivoUtils::KivoPluginInterface*>(plugin);
    textures.back().params = params;
}

// Sets one parameter from its JSON value, with the row's kind deciding which values are taken.
// Constants become small textures owned by this object, and connections are noted in t.sources for
// checkLoops.
void SceneSetup::setParameter(Texture& t, const std::string& name, const Json& value) {
    const std::string where = "texture " + inQuotes(t.name) + ", parameter " + inQuotes(name);
    const KivoUtils::KivoParameterListDesc* rows = t.params->description();
    const KivoParamRow* row = rows->findRow(name.c_str());
    if (!row) {
        std::string best;
        // Starting at 3 limits the suggestion to names at most two edits away: "jiter" is 1 from
        // "jitter" and brings it up. At a tie the first row wins, as a later one must be strictly
        // nearer.
        std::size_t bestDistance = 3;
        for (int i = 0; i < rows->rowCount(); ++i) {
            const std::size_t d = editDistance(name, rows->row(i)->name);
            if (d < bestDistance) {
                bestDistance = d;
                best = rows->row(i)->name;
            }
        }
        fail("texture " + inQuotes(t.name) + ": unknown parameter " + inQuotes(name) +
             (best.empty() ? "" : " (did you mean " + inQuotes(best) + "?)"));
    }
    // Throws through fail, so the code after a call to it is not reached with a value of the wrong
    // kind.
    const auto wrongKind = [&]() {
        fail(where + " takes " + expected(row->kind) + ", got " + shown(value));
    };
    const char* n = name.c_str();
    std::string error;
    bool ok = false;
    OutputRef ref;
    switch (row->kind) {
        // Both kinds are set through setInt, true as 1 and false as 0, so an Int parameter also
        // takes true or false.
        case KivoParamKind::Int:
        case KivoParamKind::Bool:
            if (value.is_boolean()) {
                ok = t.params->setInt(n, value.get<bool>() ? 1 : 0, &error);
            } else if (value.is_number_integer()) {
                // The plug-in's integers have 32 bits: a larger value would arrive cut to
                // another one (4294967297 as 1).
                constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
                constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
                // Unsigned values are compared as unsigned. Read as a signed 64-bit number,
                // 18446744073709551615 would become -1 and pass for one that fits.
                const bool fits = value.is_number_unsigned()
                                      ? value.get<std::uint64_t>() <= kHighest
                                      : (value.get<std::int64_t>() >= kLowest &&
                                         value.get<std::int64_t>() <= kHighest);
                if (!fits) {
                    fail(where + " takes an integer from " + std::to_string(kLowest) + " to " +
                         std::to_string(kHighest) + ", got " + shown(value));
                }
                ok = t.params->setInt(n, value.get<int>(), &error);
            } else {
                // A number written with a decimal point ends here too: to the JSON library 2.0 is
                // a float, not an integer.
                wrongKind();
            }
            if (ok) {
                // Checked only once the plug-in has taken the value. A boolean counts as 0 or 1
                // for the range, while the message shows it as the file has it.
                const double number = value.is_boolean() ? value.get<bool>() : value.get<double>();
                checkRange(t, name, {{number, shown(value)}}, shown(value));
            }
            break;
        case KivoParamKind::Float:
            if (!value.is_number()) wrongKind();
            ok = t.params->setFloat(n, value.get<float>(), &error);
            if (ok) checkRange(t, name, {{value.get<double>(), shown(value)}}, shown(value));
            break;
        case KivoParamKind::Texture:
            if (isColor(value)) {
                KivoUtils::AColor c{value[0].get<float>(), value[1].get<float>(),
                                    value[2].get<float>(),
                                    value.size() == 4 ? value[3].get<float>() : 1.0f};
                // The parameter is given a bare pointer, so colorConstants keeps the texture
                // alive. Each constant has its own allocation, so its address holds as the list
                // grows.
                colorConstants.push_back(std::make_unique<ConstantColorTexture>(c));
                ok = t.params->setTexture(n, colorConstants.back().get(), &error);
            } else if (isConnection(value, &ref)) {
                int owner = -1;
                auto* out = static_cast<KivoUtils::TextureInterface*>(
                    resolveOutput(ref, false, "color", where, &owner));
                // Records which texture this one reads from. A source used by two parameters is
                // listed twice, which does checkLoops no harm.
                t.sources.push_back(owner);
                ok = t.params->setTexture(n, out, &error);
            } else {
                wrongKind();
            }
            break;
        case KivoParamKind::TextureFloat:
            if (value.is_number()) {
                floatConstants.push_back(
                    std::make_unique<ConstantFloatTexture>(value.get<float>()));
                ok = t.params->setTextureFloat(n, floatConstants.back().get(), &error);
            } else if (isConnection(value, &ref)) {
                // Float connections have no default output: {"connect": "a"} means a.color for a
                // colour parameter, but here it fails and lists the float outputs of a.
                int owner = -1;
                auto* out = static_cast<KivoUtils::TextureFloatInterface*>(
                    resolveOutput(ref, true, "", where, &owner));
                t.sources.push_back(owner);
                ok = t.params->setTextureFloat(n, out, &error);
            } else {
                wrongKind();
            }
            break;
        case KivoParamKind::Plugin:
            if (value.is_null()) {
                ok = t.params->setPlugin(n, nullptr, &error);
            } else if (value.is_string()) {
                const std::string g = value.get<std::string>();
                PluginBase* plugin = nullptr;
                // Tested before the scene's generators, so a generator that the file names
                // "object" cannot be reached through this parameter.
                if (g == "object") {
                    plugin = &objectGenerator;
                } else if (const Generator* gen = findGenerator(g)) {
                    plugin = gen->plugin.get();
                } else {
                    std::vector<std::string> names{"object"};
                    for (const Generator& x : generators) names.push_back(x.name);
                    fail(where + ": unknown UVW generator " + inQuotes(g) +
                         " (defined: " + joined(names) + ")");
                }
                ok = t.params->setPlugin(n, plugin, &error);
            } else {
                wrongKind();
            }
            break;
        default:
            // Outputs have rows like the inputs, so findRow finds them and they have to be turned
            // away here.
            fail(where + " is an output of the texture and cannot be set");
    }
    // The kind was right but the parameter list refused the value. Its own reason is shown if it
    // gave one.
    if (!ok) fail(where + ": " + (error.empty() ? "not taken" : error));
}

// Warns at most once for each texture and parameter. values holds the numbers to test, each with
// its text: one for a fixed value, two for the ends of an animation. shownAs is how the message
// describes them together.
void SceneSetup::checkRange(const Texture& t, const std::string& name,
                            const std::vector<std::pair<double, std::string>>& values,
                            const std::string& shownAs) {
    const ParameterRange* range = rangeOf(t.className, name);
    const std::string key = t.name + "." + name;
    if (!log || !range || std::find(warned.begin(), warned.end(), key) != warned.end()) return;
    std::vector<std::pair<const char*, const std::string*>> outside;  // handling, value
    for (const auto& [value, valueText] : values) {
        if (const char* handling = outOfRange(*range, value)) {
            // Keeps the address of the text in the caller's list, which outlives this call.
            outside.emplace_back(handling, &valueText);
        }
    }
    if (outside.empty()) return;
    // Noted only when a warning is due, so a fixed value inside the range does not silence a later
    // one about the animation.
    warned.push_back(key);
    // Where an animation leaves the range at both ends, each end is said apart.
    std::string handling;
    for (const auto& [text, at] : outside) {
        // For "w" animated from -0.5 to 1.5 this gives "; at -0.5 crop mirrors ..." and then "; at
        // 1.5 crop shows ...". With one value outside, the "at" part is left out.
        handling += "; " + (outside.size() > 1 ? "at " + *at + " " : std::string()) + text;
    }
    log->write(source + ": warning: texture " + inQuotes(t.name) + ": " + name + " " + shownAs +
               " lies outside " + rangeText(*range) + handling + "\n");
}

// Gives the index of the first texture of that name, or -1. Indices rather than pointers are used
// for connections and for the objects' colour and alpha.
int SceneSetup::findTexture(const std::string& name) const {
    for (std::size_t i = 0; i < textures.size(); ++i) {
        if (textures[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

const SceneSetup::Generator* SceneSetup::findGenerator(const std::string& name) const {
    for (const Generator& g : generators) {
        if (g.name == name) return &g;
    }
    return nullptr;
}

// An unknown name gives null here and is no error, unlike in resolveOutput.
KivoUtils::KivoPluginInterface* SceneSetup::texture(const std::string& name) const {
    const int i = findTexture(name);
    return i < 0 ? nullptr : textures[static_cast<std::size_t>(i)].plugin;
}

// Finds the output that ref names and checks that it is of the wanted type. The result comes back
// as the common base; the caller may cast it to the colour or float interface because wantFloat
// was checked here. owner receives the texture's index, and only on success.
PluginInterface* SceneSetup::resolveOutput(const OutputRef& ref, bool wantFloat,
                                           const char* defaultOutput, const std::string& where,
                                           int* owner) const {
    const int i = findTexture(ref.texture);
    if (i < 0) {
        std::vector<std::string> names;
        for (const Texture& t : textures) names.push_back(t.name);
        fail(where + ": connects to unknown texture " + inQuotes(ref.texture) +
             " (textures: " + joined(names) + ")");
    }
    const Texture& t = textures[static_cast<std::size_t>(i)];
    const KivoUtils::KivoParameterListDesc* rows = t.params->description();
    // An output named in the scene goes before the default. Both can be empty for a float
    // connection, which the next check reports.
    const std::string output = ref.output.empty() ? defaultOutput : ref.output;
    if (output.empty()) {
        fail(where + ": name the output of texture " + inQuotes(t.name) +
             " (float outputs: " + joined(outputsOf(rows, 1)) + ")");
    }
    const std::string full = inQuotes(t.name + "." + output);
    const KivoParamRow* row = rows->findRow(output.c_str());
    // findRow also finds inputs, so the kind is tested too: connecting to another texture's input
    // is refused.
    if (!row || !isOutput(row->kind)) {
        fail(where + ": texture " + inQuotes(t.name) + " has no output " + inQuotes(output) +
             " (its outputs: " + joined(outputsOf(rows, -1)) + ")");
    }
    const bool isFloat = row->kind == KivoParamKind::OutputTextureFloat;
    if (isFloat != wantFloat) {
        const char* want = wantFloat ? "float" : "colour";
        fail(where + " takes a " + want + " texture, but " + full + " is a " +
             (isFloat ? "float" : "colour") + " output (" + want + " outputs of " +
             inQuotes(t.name) + ": " + joined(outputsOf(rows, wantFloat ? 1 : 0)) + ")");
    }
    PluginInterface* out =
        isFloat ? static_cast<PluginInterface*>(t.params->outputTextureFloat(output.c_str()))
                : static_cast<PluginInterface*>(t.params->outputTexture(output.c_str()));
    // The row only says that the class declares the output; the instance must also have something
    // bound to it.
    if (!out) fail(where + ": " + full + " is not bound by its plug-in");
    *owner = i;
    return out;
}

void SceneSetup::checkLoops() const {
    // Depth-first search; a texture met again while on the path closes a loop, which would
    // recurse without end at the first query.
    std::vector<int> state(textures.size(), 0);  // 0 unseen, 1 on the path, 2 done
    std::vector<int> path;
    // A std::function, since the lambda has to call itself. The recursion goes as deep as the
    // longest chain of connections.
    std::function<void(int)> visit = [&](int i) {
        state[static_cast<std::size_t>(i)] = 1;
        path.push_back(i);
        for (int s : textures[static_cast<std::size_t>(i)].sources) {
            if (state[static_cast<std::size_t>(s)] == 1) {
                std::string loop;
                // The loop starts where s stands on the path, so textures that merely lead into it
                // are left out. If a reads b, b reads c and c reads b, the path is a, b, c and the
                // message says "b" <- "c" <- "b".
                auto from = std::find(path.begin(), path.end(), s);
                for (auto it = from; it != path.end(); ++it) {
                    loop += inQuotes(textures[static_cast<std::size_t>(*it)].name) + " <- ";
                }
                fail("textures connect in a loop: " + loop +
                     inQuotes(textures[static_cast<std::size_t>(s)].name));
            }
            if (state[static_cast<std::size_t>(s)] == 0) visit(s);
        }
        path.pop_back();
        // Marked as done, a texture that several others read is visited once and is not mistaken
        // for a loop.
        state[static_cast<std::size_t>(i)] = 2;
    };
    // Starts from every texture not yet seen, as some may not be connected to the others.
    for (std::size_t i = 0; i < textures.size(); ++i) {
        if (state[i] == 0) visit(static_cast<int>(i));
    }
}

// Resolves an object's generator, colour and alpha, then either stores it as one flat render
// object or hands it to addSolid as the prototype for its solids. It needs generators and textures
// to be complete.
void SceneSetup::addObject(const ObjectDesc& d) {
    const std::string where = "object " + inQuotes(d.name);
    RenderObject o;
    o.name = d.name;
    o.disc = d.shape.kind == ShapeDesc::Kind::Disc;
    std::copy(d.shape.values, d.shape.values + 4, o.shape);
    if (!d.uvwgen.empty()) {
        const Generator* g = findGenerator(d.uvwgen);
        if (!g) {
            std::vector<std::string> names;
            for (const Generator& x : generators) names.push_back(x.name);
            fail(where + ": unknown uvwgen " + inQuotes(d.uvwgen) + " (defined: " + joined(names) +
                 ")");
        }
        // A raw pointer into the generator, which this setup owns. Without a uvwgen the field
        // keeps its default, and the object's own coordinates apply.
        o.mapping = g->mapping.get();
        o.secondUvSet = g->uvSet == 1;
    }
    // A solid's attributes are made for each render object it becomes (addSolid).
    std::unique_ptr<AttributeSource> attributes;
    if (d.shape.isFlat()) {
        attributes = attributesOf(d, nullptr);
        o.attributes = attributes.get();
    }
    if (d.colorIsConstant) {
        colorConstants.push_back(std::make_unique<ConstantColorTexture>(d.colorValue));
        o.color = colorConstants.back().get();
    } else {
        // A colour reference without an output name means "color". The texture's index goes into
        // colorTexture, which is left at its default for a constant.
        o.color = static_cast<KivoUtils::TextureInterface*>(
            resolveOutput(d.color, false, "color", where + ", color", &o.colorTexture));
    }
    if (d.alphaIsConstant) {
        o.alphaValue = d.alphaValue;
    } else {
        // The empty default means that the scene must name the float output, as for a texture's
        // float parameters.
        o.alpha = static_cast<KivoUtils::TextureFloatInterface*>(
            resolveOutput(d.alpha, true, "", where + ", alpha", &o.alphaTexture));
    }
    if (!d.shape.isFlat()) {
        o.solid = true;
        addSolid(d, o);
        return;
    }
    // o.attributes already points to the source, and the move changes only its owner.
    attributeSources.push_back(std::move(attributes));
    renderObjects.push_back(o);
}

// Textures are called in the order of the file, not of their connections, so one may begin before
// a texture it reads from.
void SceneSetup::renderBegin(KivoUtils::KivoRenderer* renderer) {
    for (Texture& t : textures) t.plugin->renderBegin(renderer);
}

void SceneSetup::frameBegin(KivoUtils::KivoRenderer* renderer) {
    for (Texture& t : textures) t.plugin->frameBegin(renderer);
}

// The end calls go in the same order as the begin calls, not in reverse.
void SceneSetup::frameEnd(KivoUtils::KivoRenderer* renderer) {
    for (Texture& t : textures) t.plugin->frameEnd(renderer);
}

void SceneSetup::renderEnd(KivoUtils::KivoRenderer* renderer) {
    for (Texture& t : textures) t.plugin->renderEnd(renderer);
}

// The camera at frame index of count. The first frame has t = 0 and the last t = 1: at index 2 of
// 5, t is 0.5 and a field of view from 40 to 60 stands at 50. A single frame uses t = 0, which
// also avoids dividing by zero.
CameraDesc SceneSetup::cameraAt(int index, int count) const {
    const double t = count > 1 ? static_cast<double>(index) / (count - 1) : 0.0;
    // Starts from the scene's camera, not from the previous frame's, so the result does not depend
    // on which frames came before. If two animations drive the same value, the later one wins.
    CameraDesc camera = sceneCamera;
    for (const AnimationDesc& a : animations) {
        const Vec3 p = a.fromPoint + t * (a.toPoint - a.fromPoint);
        switch (a.camera) {
            case AnimationDesc::CameraValue::Position:
                camera.position = p;
                break;
            case AnimationDesc::CameraValue::LookAt:
                camera.lookAt = p;
                break;
            case AnimationDesc::CameraValue::Up:
                camera.up = p;
                break;
            case AnimationDesc::CameraValue::Fov:
                camera.fovDegrees = a.from + (a.to - a.from) * t;
                break;
            case AnimationDesc::CameraValue::None:
                break;
        }
    }
    return camera;
}

// Moves the camera and the animated parameters to one frame, with t as in cameraAt. Texture values
// are not checked against their ranges again, as the constructor has checked both ends.
void SceneSetup::applyFrame(int index, int count) {
    const double t = count > 1 ? static_cast<double>(index) / (count - 1) : 0.0;
    frameCamera = cameraAt(index, count);
    for (const AnimationDesc& a : animations) {
        if (a.camera != AnimationDesc::CameraValue::None) continue;
        // The constructor has looked up each animated texture, so findTexture does not return -1
        // here.
        Texture& tex = textures[static_cast<std::size_t>(findTexture(a.texture))];
        std::string error;
        if (!tex.params->setFloat(a.parameter.c_str(),
                                  static_cast<float>(a.from + (a.to - a.from) * t), &error)) {
            fail("animate: " + error);
        }
    }
}

}  // namespace refhost
