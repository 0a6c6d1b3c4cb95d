// The ray tracer of 3D scenes: triangle meshes placed as instances, the nearest hit of a ray
// and the surface there (position, normals, UVs and their derivatives), and shadow tests.
#pragma once

#include <memory>

#include "render/geometry/mesh.h"
#include "render/geometry/transform.h"

namespace refhost {

// The surface where a ray meets an object, in world space and double precision.
struct SurfaceHit {
    int object = -1;        // the objectIndex given to addInstance
    double t = 0.0;         // distance along the ray's direction, in units of its length
    Vec3 position;          // origin + t * direction
    Vec3 geometricNormal;   // unit, the triangle's own (counter-clockwise = outside)
    Vec3 shadingNormal;     // unit: interpolated vertex normals, else the geometric one
    bool frontFace = true;  // the ray met the side the geometric normal points to
    // UV set 0 and 1 at the hit: set 1 = set 0 when the mesh has none; (0, 0) when the mesh has
    // no UVs.
    double uv[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    // Whether set 1 is the mesh's own; false when it is set 0 over again.
    bool ownSecondSet = false;
    // World-space change of position with u and v, per set (zero when the triangle's UVs are
    // degenerate: the sine of the angle between its UV edges below 1e-10, or no UVs).
    Vec3 dpdu[2], dpdv[2];
};

// One Embree scene: meshes, each stored once, placed as objects by instances. Build it with
// addMesh and addInstance, then commit; after commit it only answers queries, from any number
// of threads at once. Triangles are hit from both sides.
class RayScene {
public:
    // Throws HostError when Embree cannot start.
    RayScene();
    ~RayScene();
    RayScene(const RayScene&) = delete;
    RayScene& operator=(const RayScene&) = delete;

    // A mesh that objects place; returns its index. Kept alive by the scene. Throws HostError
    // for a null mesh, arrays whose sizes do not fit or a vertex index out of range (checkMesh
    // has refused these already; the check keeps the ray tracer from reading past them), and
    // after commit.
    int addMesh(std::shared_ptr<const TriangleMesh> mesh);
    // Places mesh `mesh` at transform as object objectIndex (any int >= 0, reported in hits).
    // Every object is an instance of its mesh, so a mesh placed many times is stored once.
    // HostError: a transform whose determinant is 0 or any of whose numbers is not finite, an
    // unknown mesh, a negative objectIndex, a call after commit.
    void addInstance(int mesh, const Transform& transform, int objectIndex);
    // Builds the scene, after the last add. Throws HostError with Embree's first error message
    // when Embree reported any while building it.
    void commit();

    // The nearest hit with t in (tnear, tfar), or false (also before commit, and for a zero or
    // non-finite ray). Embree finds the triangle in single precision; t and the hit's surface
    // are then worked out in double precision from the mesh and the instance's transform.
    bool intersect(const Vec3& origin, const Vec3& direction, double tnear, double tfar,
                   SurfaceHit* hit) const;
    // Whether any surface lies at t in (tnear, tfar) along the ray.
    bool occluded(const Vec3& origin, const Vec3& direction, double tnear, double tfar) const;
    // The object whose closed surface encloses point p (its nearest hits along the six axis
    // directions are all back faces of that object), or -1: to warn of a camera inside an
    // object.
    int enclosingObject(const Vec3& p) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace refhost
