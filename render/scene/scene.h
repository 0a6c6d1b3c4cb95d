// A scene as its JSON file describes it: image and render settings, UVW generators, texture
// instances with their parameters by name, the objects, animated parameters and the output
// file. A scene without a camera draws its objects (rectangles and discs) on the image plane;
// a scene with one traces rays into 3D objects (built-in shapes and meshes from files), lit
// by a sun and a sky or shown unlit. Reading checks the file's structure; parameter names and kinds
// are checked against the registered classes when the scene is set up (scene_setup.h).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "host/types.h"
#include "render/geometry/camera.h"
#include "render/geometry/transform.h"
#include "render/images/color_space_rules.h"

namespace refhost {

using Json = nlohmann::ordered_json;

// An output of a texture instance: "name" or "name.output".
struct OutputRef {
    std::string texture;
    std::string output;  // empty when not given
};

struct UvwGenDesc {
    enum class Kind { Planar, Polar };
    std::string name;
    Kind kind = Kind::Planar;
    double repeat[2] = {1.0, 1.0};
    double offset[2] = {0.0, 0.0};
    double rotation = 0.0;  // degrees
    // Which of a mesh's UV sets gives the object coordinates (0 or 1); 1 only with a camera.
    int uvSet = 0;
};

struct TextureDesc {
    std::string name;
    std::string className = "TexCustomBitmap";
    std::vector<std::pair<std::string, Json>> params;  // in the file's order
};

// Without a camera, a place on the screen in fractions of the image: a rectangle
// [x0, y0, x1, y1] (y down), or a disc [cx, cy, r] whose radius is a fraction of the image
// height. With one, a built-in shape (shapes.h) or the objects of a mesh file, placed by the
// object's transform.
struct ShapeDesc {
    enum class Kind { Rect, Disc, Plane, Box, Sphere, Cylinder, Mesh };
    Kind kind = Kind::Rect;
    double values[4] = {0.0, 0.0, 1.0, 1.0};
    std::string meshPath;  // Mesh: the file, resolved against the scene file's folder
    Transform transform;   // the 3D kinds: object to world
    bool isFlat() const { return kind == Kind::Rect || kind == Kind::Disc; }
};

struct ObjectDesc {
    std::string name;
    ShapeDesc shape;
    std::string uvwgen;  // empty: the object's own coordinates
    std::vector<std::pair<std::string, Json>> attributes;
    bool colorIsConstant = false;
    KivoUtils::AColor colorValue{1.0f, 1.0f, 1.0f, 1.0f};
    OutputRef color;
    bool alphaIsConstant = true;
    float alphaValue = 1.0f;
    OutputRef alpha;
};

// A float parameter of a texture, or a value of the camera, that runs linearly from "from" at
// the first frame to "to" at the last.
struct AnimationDesc {
    enum class CameraValue { None, Position, LookAt, Up, Fov };
    std::string texture;
    std::string parameter;
    double from = 0.0;
    double to = 0.0;
    CameraValue camera = CameraValue::None;  // None: texture's parameter
    Vec3 fromPoint, toPoint;                 // Position, LookAt and Up
};

// How a scene with a camera shades what its rays meet. Lit: the texture's colour is the
// surface's base colour, under a sun (a directional light whose shadow rays go through cut-outs)
// and a constant sky from above; unlit: the texture's colour as it is.
struct LightingDesc {
    bool lit = true;
    Vec3 sunDirection{0.4, 1.0, 0.6};  // towards the sun
    KivoUtils::AColor sunColor{2.2f, 2.1f, 1.9f, 1.0f};
    KivoUtils::AColor skyColor{0.32f, 0.36f, 0.45f, 1.0f};
    bool shadows = true;
};

struct SceneDescription {
    std::string source;  // the file name, for messages
    int width = 320;
    int height = 240;
    int samples = 1;  // per pixel along each axis
    KivoUtils::AColor background{0.0f, 0.0f, 0.0f, 1.0f};
    int threads = 0;  // 0: one per processor
    int frames = 1;
    int bucket = 32;
    bool filtering = true;
    std::string textureFolder;  // resolved against the scene file's folder (default: that folder)
    // Bitmaps: the first rule whose pattern matches a bitmap's name gives its colour space.
    std::vector<ColorSpaceRule> textureSpaces;
    std::string outputSpace;  // empty: the default of the output's format
    std::vector<UvwGenDesc> uvwgens;
    std::vector<TextureDesc> textures;
    std::vector<ObjectDesc> objects;
    std::vector<AnimationDesc> animations;
    std::string output;      // resolved against the scene file's folder
    bool hasCamera = false;  // true: a 3D scene, traced from camera
    CameraDesc camera;
    LightingDesc lighting;
};

// Reads a scene from JSON text. source names it in messages; its relative paths (texture
// folder, output) resolve against baseFolder, which is also the texture folder when the scene
// names none. Throws HostError naming the problem and where it is: binary text, arrays and
// objects nested too deep, malformed JSON, a key or value the format does not know.
SceneDescription parseScene(const std::string& text, const std::string& source,
                            const std::string& baseFolder);
// Reads the scene file at path, its paths relative to the file's folder; "-" reads standard
// input, its paths relative to the current folder.
SceneDescription loadScene(const std::string& path);

// A JSON value as a message shows it: at most 60 characters, however large the value.
std::string shownValue(const Json& v);

// The texture and output of "name" or "name.output"; false when text is empty or has an
// empty part.
bool parseOutputRef(const std::string& text, OutputRef* ref);

}  // namespace refhost
