// A scene set up for rendering: an instance of each texture's class created through the class
// table, its parameters set by name, constants and connections made, the UVW generators and
// the objects' attribute sources built. Instances are deleted through their descriptors.
// Values outside a parameter's documented range are set as given, with a warning.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "render/engine/frame_renderer.h"
#include "render/engine/message_log.h"
#include "render/geometry/camera.h"
#include "render/geometry/mesh.h"
#include "render/geometry/uvw_generator.h"
#include "render/geometry/uvw_mapping.h"
#include "render/scene/attribute_source.h"
#include "render/scene/scene.h"

namespace refhost {

class ClassTable;
class PerspectiveCamera;
class RayScene;

class SceneSetup {
public:
    // Throws HostError naming the problem: an unknown class, a class that makes no textures,
    // an unknown parameter, a value of the wrong kind, an integer beyond 32 bits, a connection
    // to an unknown texture or output, connections that form a loop, an unknown UVW
    // generator, a bad animation. A value outside the parameter's documented range (set or
    // animated) is no error: it is set as given, and log, when given, gets one warning per
    // texture and parameter saying what the texture does with it.
    SceneSetup(const SceneDescription& scene, ClassTable& classes, MessageLog* log = nullptr);
    ~SceneSetup();
    SceneSetup(const SceneSetup&) = delete;
    SceneSetup& operator=(const SceneSetup&) = delete;

    // The lifecycle notifications, to every texture instance in the scene's order.
    void renderBegin(KivoUtils::KivoRenderer* renderer);
    void frameBegin(KivoUtils::KivoRenderer* renderer);
    void frameEnd(KivoUtils::KivoRenderer* renderer);
    void renderEnd(KivoUtils::KivoRenderer* renderer);
    // Sets the animated parameters for frame index (0 to count - 1); only between frames.
    void applyFrame(int index, int count);

    const std::vector<RenderObject>& objects() const { return renderObjects; }

    // A scene with a camera: its objects in the ray tracer (their indices those of objects()),
    // and the camera of the frame that applyFrame set, for an image of width x height pixels.
    // makeCamera throws HostError naming the scene when that view is undefined; it warns once,
    // through the log, when the camera lies inside an object.
    bool traced() const { return rays != nullptr; }
    const RayScene* rayScene() const { return rays.get(); }
    const LightingDesc& lighting() const { return lightingDesc; }
    std::unique_ptr<PerspectiveCamera> makeCamera(int width, int height, bool warn = true);
    // The instance of a texture of the scene, or null.
    KivoUtils::KivoPluginInterface* texture(const std::string& name) const;

private:
    struct Texture {
        std::string name;
        std::string className;
        PluginDesc* desc = nullptr;
        PluginBase* instance = nullptr;
        KivoUtils::KivoPluginInterface* plugin = nullptr;
        KivoUtils::KivoParameterList* params = nullptr;
        std::vector<int> sources;  // textures it is connected to
    };
    struct Generator {
        std::string name;
        int uvSet = 0;
        std::unique_ptr<UvwMapping> mapping;
        std::unique_ptr<UvwGeneratorPlugin> plugin;
    };

    void createTexture(const TextureDesc& desc, ClassTable& classes);
    void setParameter(Texture& t, const std::string& name, const Json& value);
    // Warns once per texture and parameter when any of values (each with its text as the
    // scene gives it; shownAs for them all) lies outside the parameter's documented range.
    void checkRange(const Texture& t, const std::string& name,
                    const std::vector<std::pair<double, std::string>>& values,
                    const std::string& shownAs);
    void checkLoops() const;
    void addObject(const ObjectDesc& desc);
    // A shape or the objects of a mesh file, each a render object placed in the ray tracer.
    void addSolid(const ObjectDesc& desc, const RenderObject& prototype);
    const std::vector<MeshObject>& meshFile(const std::string& path);
    void buildRayScene();
    // The camera at frame index (0 to count - 1) of its move.
    CameraDesc cameraAt(int index, int count) const;
    // The attributes of object d: the scene's, and over them those of the mesh file's object
    // from (when given).
    std::unique_ptr<AttributeSource> attributesOf(const ObjectDesc& d,
                                                  const MeshObject* from) const;
    struct Placement;
    // Adds a solid's render object o with its attributes and where its mesh lies.
    void addPlaced(RenderObject o, std::unique_ptr<AttributeSource> attributes,
                   Placement placement);
    // Sets an attribute source's value from a scene or mesh file; where names the owner.
    void setAttribute(AttributeSource& source, const std::string& name, const Json& value,
                      const std::string& where) const;
    int findTexture(const std::string& name) const;
    const Generator* findGenerator(const std::string& name) const;
    // The output of ref as a colour (float == false) or float texture; where names the asker.
    PluginInterface* resolveOutput(const OutputRef& ref, bool wantFloat, const char* defaultOutput,
                                   const std::string& where, int* owner) const;
    [[noreturn]] void fail(const std::string& what) const;

    std::string source;
    MessageLog* log;
    std::vector<std::string> warned;  // "texture.parameter" of every warning given
    std::vector<Texture> textures;
    std::vector<Generator> generators;
    UvwGeneratorPlugin objectGenerator{nullptr};
    std::vector<std::unique_ptr<KivoUtils::TextureInterface>> colorConstants;
    std::vector<std::unique_ptr<KivoUtils::TextureFloatInterface>> floatConstants;
    std::vector<std::unique_ptr<AttributeSource>> attributeSources;
    std::vector<RenderObject> renderObjects;
    std::vector<AnimationDesc> animations;
    // A scene with a camera: where each render object's mesh lies (placements[i] that of
    // renderObjects[i]: every object of such a scene is solid), the mesh files read (each
    // once, however many objects place it), the ray tracer's scene, the camera as the frame
    // has it and the light.
    struct Placement {
        std::shared_ptr<const TriangleMesh> mesh;
        Transform transform;
    };
    std::vector<Placement> placements;
    std::vector<std::pair<std::string, std::vector<MeshObject>>> meshFiles;
    std::unique_ptr<RayScene> rays;
    CameraDesc sceneCamera;
    CameraDesc frameCamera;
    LightingDesc lightingDesc;
    bool warnedInside = false;
};

}  // namespace refhost
