/*
 * Builds a two-level Embree scene and answers ray queries against it. Each mesh gets a scene of
 * its own, and a top scene holds one instance per placed object. The calls must run in the order
 * addMesh, addInstance, commit, then queries; adding after a successful commit throws, and
 * querying before it reports no hit. A query narrows its ray to floats for Embree, which returns
 * an instance ID and a triangle number. Those two lead back through the instance list to the
 * mesh's arrays, from which the surface is computed again. The checks made while adding are what
 * let the hit code index those arrays without testing bounds.
 */
#include "render/geometry/ray_scene.h"

#include <embree3/rtcore.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "render/engine/host_error.h"

namespace refhost {

namespace {

// Gives the text that onError and the constructor put before or in place of Embree's own message.
// Codes without a case, RTC_ERROR_UNKNOWN among them, share the default.
const char* errorName(RTCError code) {
    switch (code) {
        case RTC_ERROR_NONE:
            return "no error";
        case RTC_ERROR_INVALID_ARGUMENT:
            return "invalid argument";
        case RTC_ERROR_INVALID_OPERATION:
            return "invalid operation";
        case RTC_ERROR_OUT_OF_MEMORY:
            return "out of memory";
        case RTC_ERROR_UNSUPPORTED_CPU:
            return "unsupported CPU";
        case RTC_ERROR_CANCELLED:
            return "cancelled";
        default:
            return "unknown error";
    }
}

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Also reads normals, which have the same layout. The index is not checked here: addMesh has
// already refused any that is out of range.
Vec3 vertex(const std::vector<float>& xyz, std::uint32_t i) {
    return {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
}

// The triangle's UV change: dp/du and dp/dv from its corners p and uvs, as a plane through
// them; zero when its UV edges are (nearly) parallel or zero.
void uvDerivatives(const Vec3 p[3], const double uv[3][2], Vec3* dpdu, Vec3* dpdv) {
    *dpdu = *dpdv = Vec3{};
    // Solves for the two derivatives from the edges that meet at corner 2. With UVs (0,0), (1,0),
    // (0,1): du02 = 0, dv02 = -1, du12 = 1, dv12 = -1, so det = 1, dp/du = p1 - p0 and dp/dv = p2
    // - p0.
    const double du02 = uv[0][0] - uv[2][0], dv02 = uv[0][1] - uv[2][1];
    const double du12 = uv[1][0] - uv[2][0], dv12 = uv[1][1] - uv[2][1];
    const double det = du02 * dv12 - dv02 * du12;
    // The product of the two UV edge lengths. det is this times the sine of the angle between
    // them, so the test below does not depend on how large the UVs are.
    const double scale = std::sqrt((du02 * du02 + dv02 * dv02) * (du12 * du12 + dv12 * dv12));
    // Written as a negated "greater than" so that NaN, and a zero edge (0 > 0), also leave the
    // derivatives at zero.
    if (!(std::fabs(det) > 1e-10 * scale)) return;
    const Vec3 dp02 = p[0] - p[2], dp12 = p[1] - p[2];
    const Vec3 u = (1.0 / det) * (dv12 * dp02 - dv02 * dp12);
    const Vec3 v = (1.0 / det) * (du02 * dp12 - du12 * dp02);
    if (!finite(u) || !finite(v)) return;
    *dpdu = u;
    *dpdv = v;
}

// Expects a ray that traceable has accepted. The direction keeps its length, so Embree's distances
// are in the same units as the caller's tnear and tfar.
void initRay(const Vec3& origin, const Vec3& direction, double tnear, double tfar, RTCRay* ray) {
    ray->org_x = static_cast<float>(origin.x);
    ray->org_y = static_cast<float>(origin.y);
    ray->org_z = static_cast<float>(origin.z);
    ray->dir_x = static_cast<float>(direction.x);
    ray->dir_y = static_cast<float>(direction.y);
    ray->dir_z = static_cast<float>(direction.z);
    // Embree's interval starts at 0 at the earliest.
    ray->tnear = static_cast<float>(std::fmax(tnear, 0.0));
    // A double beyond the float range has no defined conversion, so such a far end, infinity
    // included, becomes infinity explicitly.
    ray->tfar = tfar >= static_cast<double>(std::numeric_limits<float>::max())
                    ? std::numeric_limits<float>::infinity()
                    : static_cast<float>(tfar);
    // RTCRay has no default values, so the remaining fields must be set too; with all mask bits
    // on, the ray selects no particular geometry.
    ray->time = 0.0f;
    ray->mask = ~0u;
    ray->id = 0;
    ray->flags = 0;
}

// A ray that Embree can trace: finite, of non-zero length, with a non-empty interval.
bool traceable(const Vec3& origin, const Vec3& direction, double tnear, double tfar) {
    // The squared length may underflow: a direction of length 1e-170 gives 0 and is refused.
    if (!finite(origin) || !finite(direction) || !(dot(direction, direction) > 0.0)) return false;
    // Needed before the fmax below, which would turn a NaN tnear into 0 and let it through.
    if (std::isnan(tnear) || std::isnan(tfar)) return false;
    // The values are tested again as the floats Embree will get: 1e39 is finite as a double but
    // not as a float.
    const float o[3] = {static_cast<float>(origin.x), static_cast<float>(origin.y),
                        static_cast<float>(origin.z)};
    const float d[3] = {static_cast<float>(direction.x), static_cast<float>(direction.y),
                        static_cast<float>(direction.z)};
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(o[i]) || !std::isfinite(d[i])) return false;
    }
    // A direction of length 1e-50 passes the double test above, yet all its components round to
    // zero as floats.
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) return false;
    // Clamps tnear as initRay does, so an interval from -1 to 0 counts as empty.
    return std::fmax(tnear, 0.0) < tfar;
}

}  // namespace

// meshes and meshScenes run in parallel: one mesh index selects the triangle data in the first and
// its Embree scene in the second.
struct RayScene::Impl {
    struct Instance {
        int mesh = 0;
        int object = 0;
        Transform transform;
        // The sign of the transform's determinant: Transform::normal is the inverse transpose
        // times the determinant, which points a mirrored object's normals inwards.
        double normalSign = 1.0;
    };

    RTCDevice device = nullptr;
    RTCScene top = nullptr;
    // Embree has its own copy of positions and indices; these are kept because fillHit reads them,
    // with normals and UVs, at each hit.
    std::vector<std::shared_ptr<const TriangleMesh>> meshes;
    std::vector<RTCScene> meshScenes;
    std::vector<Instance> instances;  // by the instance's geometry ID in top
    // Set only when commit succeeds. It is a plain bool, so commit must have returned before other
    // threads start to query.
    bool committed = false;

    // Guards firstError between onError, which Embree calls on whichever thread meets the error,
    // and commit, which reads it.
    std::mutex errorMutex;
    std::string firstError;  // Embree's first error message, empty when none

    // Called by Embree with the Impl pointer that the constructor registered. It stores the error
    // instead of throwing through Embree's code; commit throws it later. A null or empty message
    // leaves just the code's name.
    static void onError(void* user, RTCError code, const char* message) {
        auto* self = static_cast<Impl*>(user);
        const std::lock_guard<std::mutex> lock(self->errorMutex);
        if (self->firstError.empty()) {
            self->firstError = std::string(errorName(code)) + (message && *message ? ": " : "") +
                               (message ? message : "");
        }
    }

    // Also runs when the constructor throws halfway, hence the null tests. The device goes last,
    // after the scenes made from it.
    ~Impl() {
        for (RTCScene s : meshScenes) rtcReleaseScene(s);
        if (top) rtcReleaseScene(top);
        if (device) rtcReleaseDevice(device);
    }

    void fillHit(const RTCRayHit& rh, const Vec3& origin, const Vec3& direction, double tnear,
                 double tfar, SurfaceHit* hit) const;
};

RayScene::RayScene() : impl_(std::make_unique<Impl>()) {
    impl_->device = rtcNewDevice(nullptr);
    if (!impl_->device) {
        // There is no device to ask at this point, so the error is read with a null device.
        throw HostError(std::string("ray tracer: Embree cannot start (") +
                        errorName(rtcGetDeviceError(nullptr)) + ")");
    }
    // Registered before the first scene is made, so that a failure there already has its text in
    // firstError.
    rtcSetDeviceErrorFunction(impl_->device, &Impl::onError, impl_.get());
    impl_->top = rtcNewScene(impl_->device);
    if (!impl_->top)
        throw HostError("ray tracer: Embree cannot make a scene: " + impl_->firstError);
    // Robust mode avoids shortcuts in the arithmetic that could let a ray slip between two
    // triangles along their shared edge. The mesh scenes get the same flag.
    rtcSetSceneFlags(impl_->top, RTC_SCENE_FLAG_ROBUST);
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
RayScene::~RayScene() = default;

int RayScene::addMesh(std::shared_ptr<const TriangleMesh> mesh) {
    const std::string where = "ray tracer: mesh " + std::to_string(impl_->meshes.size());
    if (impl_->committed) throw HostError(where + ": added after the scene was built");
    if (!mesh) throw HostError(where + ": no mesh");
    const TriangleMesh& m = *mesh;
    const std::size_t vertices = m.vertexCount();
    // Empty normals or UVs are allowed and mean that the mesh has none; when present they must
    // cover every vertex, since fillHit looks them up with the position indices.
    if (m.positions.size() % 3 != 0 || m.indices.size() % 3 != 0 ||
        (!m.normals.empty() && m.normals.size() != m.positions.size()) ||
        (!m.uvs[0].empty() && m.uvs[0].size() != 2 * vertices) ||
        (!m.uvs[1].empty() && m.uvs[1].size() != 2 * vertices)) {
        throw HostError(where + ": array sizes do not fit its " + std::to_string(vertices) +
                        " vertices");
    }
    // Three indices make a triangle, so a bad entry at i = 7 is reported as triangle 2.
    for (std::size_t i = 0; i < m.indices.size(); ++i) {
        if (m.indices[i] >= vertices) {
            throw HostError(where + ": triangle " + std::to_string(i / 3) + " names vertex " +
                            std::to_string(m.indices[i]) + " of " + std::to_string(vertices));
        }
    }

    RTCScene scene = rtcNewScene(impl_->device);
    if (!scene) throw HostError(where + ": Embree cannot make a scene: " + impl_->firstError);
    // Stored at once, so that ~Impl releases it.
    impl_->meshScenes.push_back(scene);
    rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST);
    // A mesh without triangles keeps an empty scene and still takes an index, which keeps the two
    // lists in step.
    if (m.triangleCount() > 0) {
        RTCGeometry geometry = rtcNewGeometry(impl_->device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree's own buffers: they carry the padding its vector loads read past the last
        // vertex, which the mesh's arrays do not.
        auto* positions = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), vertices));
        auto* indices = static_cast<std::uint32_t*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                    3 * sizeof(std::uint32_t), m.triangleCount()));
        // A null buffer means that Embree failed and has reported it to onError; the copy is
        // skipped and commit throws the stored error.
        if (positions && indices) {
            std::memcpy(positions, m.positions.data(), m.positions.size() * sizeof(float));
            // Copied in the mesh's own order, so that the primID of a hit is also the triangle's
            // number in m.indices.
            std::memcpy(indices, m.indices.data(), m.indices.size() * sizeof(std::uint32_t));
        }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        // The scene holds its own reference from the attach, so this one can go.
        rtcReleaseGeometry(geometry);
    }
    impl_->meshes.push_back(std::move(mesh));
    return static_cast<int>(impl_->meshes.size()) - 1;
}

void RayScene::addInstance(int mesh, const Transform& transform, int objectIndex) {
    const std::string where = "ray tracer: object " + std::to_string(objectIndex);
    if (impl_->committed) throw HostError(where + ": added after the scene was built");
    if (objectIndex < 0) throw HostError(where + ": a negative object index");
    if (mesh < 0 || mesh >= static_cast<int>(impl_->meshes.size())) {
        throw HostError(where + ": no mesh " + std::to_string(mesh));
    }
    float rowMajor[12];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            const double e = transform.m[r][c];
            rowMajor[4 * r + c] = static_cast<float>(e);
            // Tests both forms, since an entry such as 1e39 is finite as a double but overflows
            // the float that Embree gets.
            if (!std::isfinite(e) || !std::isfinite(rowMajor[4 * r + c])) {
                throw HostError(where + ": its transform has a number that is not finite");
            }
        }
    }
    const double det = transform.determinant();
    if (!std::isfinite(det) || det == 0.0) {
        throw HostError(where + ": its transform flattens space (determinant 0)");
    }

    RTCGeometry geometry = rtcNewGeometry(impl_->device, RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(geometry, impl_->meshScenes[static_cast<std::size_t>(mesh)]);
    rtcSetGeometryTransform(geometry, 0, RTC_FORMAT_FLOAT3X4_ROW_MAJOR, rowMajor);
    rtcCommitGeometry(geometry);
    // The ID is the list's size before the push_back below, so it equals the new entry's index,
    // which fillHit relies on. objectIndex is not used as the ID and may therefore have gaps or
    // repeat.
    rtcAttachGeometryByID(impl_->top, geometry, static_cast<unsigned>(impl_->instances.size()));
    rtcReleaseGeometry(geometry);
    // A mirroring transform, such as a scale of (-1, 1, 1) with determinant -1, stores normalSign
    // -1.
    impl_->instances.push_back({mesh, objectIndex, transform, det < 0.0 ? -1.0 : 1.0});
}

void RayScene::commit() {
    // The mesh scenes come first because the top scene is built over their finished bounds.
    for (RTCScene s : impl_->meshScenes) rtcCommitScene(s);
    rtcCommitScene(impl_->top);
    const std::lock_guard<std::mutex> lock(impl_->errorMutex);
    // Also catches errors that Embree reported during earlier addMesh and addInstance calls. After
    // this throw committed stays false, so queries find nothing.
    if (!impl_->firstError.empty()) {
        throw HostError("ray tracer: Embree could not build the scene: " + impl_->firstError);
    }
    impl_->committed = true;
}

void RayScene::Impl::fillHit(const RTCRayHit& rh, const Vec3& origin, const Vec3& direction,
                             double tnear, double tfar, SurfaceHit* hit) const {
    // Must be called only for a real hit, as an invalid ID would index past the list. Instances
    // are one level deep, so instID[0] is the whole path.
    const Instance& in = instances[rh.hit.instID[0]];
    const TriangleMesh& m = *meshes[static_cast<std::size_t>(in.mesh)];
    const std::uint32_t* tri = &m.indices[3 * static_cast<std::size_t>(rh.hit.primID)];
    // Embree's barycentrics: the hit is (1 - u - v) p0 + u p1 + v p2.
    const double bu = rh.hit.u, bv = rh.hit.v;
    // The weights of the three corners, summing to 1: u = 0.25 and v = 0.5 give 0.25, 0.25, 0.5.
    // Normals and UVs are both blended with them.
    const double w[3] = {1.0 - bu - bv, bu, bv};

    Vec3 local[3], world[3];
    for (int k = 0; k < 3; ++k) {
        local[k] = vertex(m.positions, tri[k]);
        world[k] = in.transform.point(local[k]);
    }
    const Vec3 ng = normalized(
        in.normalSign * in.transform.normal(cross(local[1] - local[0], local[2] - local[0])));

    // t again in double precision, where the ray meets the triangle's plane; Embree's when
    // that falls outside the ray's interval (a ray almost in the plane).
    double t = rh.ray.tfar;
    const double facing = dot(ng, direction);
    if (facing != 0.0) {
        // For a floor at z = 0 with normal (0,0,1), origin (0,0,5) and direction (0,0,-2): facing
        // is -2, the numerator -5, and t = 2.5, which puts the position at z = 0.
        const double exact = dot(ng, world[0] - origin) / facing;
        if (std::isfinite(exact) && exact >= std::fmax(tnear, 0.0) && exact <= tfar) t = exact;
    }

    hit->object = in.object;
    hit->t = t;
    hit->position = origin + t * direction;
    // Not turned towards the ray: when a triangle is hit from behind, the normal still points
    // outwards and frontFace is false.
    hit->geometricNormal = ng;
    hit->frontFace = facing < 0.0;
    hit->shadingNormal = ng;
    if (!m.normals.empty()) {
        Vec3 n;
        for (int k = 0; k < 3; ++k) n = n + w[k] * vertex(m.normals, tri[k]);
        const Vec3 shading = normalized(in.normalSign * in.transform.normal(n));
        // A unit result has length 1. Zero or NaN, as when opposite vertex normals cancel out,
        // fails the test and leaves the geometric normal in place.
        if (length(shading) > 0.5) hit->shadingNormal = shading;
    }

    // Set 1 is worked out only when the mesh has one; otherwise it is set 0 over again.
    hit->ownSecondSet = m.hasUvSet(1);
    for (int set = 0; set < (hit->ownSecondSet ? 2 : 1); ++set) {
        // Zeros are written explicitly because the caller's SurfaceHit may still hold values from
        // an earlier hit.
        if (!m.hasUvSet(set)) {
            hit->uv[set][0] = hit->uv[set][1] = 0.0;
            hit->dpdu[set] = hit->dpdv[set] = Vec3{};
            continue;
        }
        const std::vector<float>& uvs = m.uvs[set];
        double corner[3][2];
        hit->uv[set][0] = hit->uv[set][1] = 0.0;
        for (int k = 0; k < 3; ++k) {
            corner[k][0] = uvs[2 * tri[k]];
            corner[k][1] = uvs[2 * tri[k] + 1];
            hit->uv[set][0] += w[k] * corner[k][0];
            hit->uv[set][1] += w[k] * corner[k][1];
        }
        // Uses the world-space corners, so the instance's scale and rotation are already in the
        // derivatives.
        uvDerivatives(world, corner, &hit->dpdu[set], &hit->dpdv[set]);
    }
    if (!hit->ownSecondSet) {
        hit->uv[1][0] = hit->uv[0][0];
        hit->uv[1][1] = hit->uv[0][1];
        hit->dpdu[1] = hit->dpdu[0];
        hit->dpdv[1] = hit->dpdv[0];
    }
}

bool RayScene::intersect(const Vec3& origin, const Vec3& direction, double tnear, double tfar,
                         SurfaceHit* hit) const {
    // On any false return *hit is left as it was.
    if (!impl_->committed || !traceable(origin, direction, tnear, tfar)) return false;
    RTCRayHit rh;
    initRay(origin, direction, tnear, tfar, &rh.ray);
    // Embree leaves these IDs alone on a miss, so they must start out invalid for the test after
    // the trace to work.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcIntersect1(impl_->top, &context, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID || rh.hit.instID[0] == RTC_INVALID_GEOMETRY_ID) {
        return false;
    }
    // Passes the caller's doubles, not the rounded floats in rh.ray.
    impl_->fillHit(rh, origin, direction, tnear, tfar, hit);
    return true;
}

bool RayScene::occluded(const Vec3& origin, const Vec3& direction, double tnear,
                        double tfar) const {
    // A ray that cannot be traced counts as unblocked.
    if (!impl_->committed || !traceable(origin, direction, tnear, tfar)) return false;
    RTCRay ray;
    initRay(origin, direction, tnear, tfar, &ray);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    // Stops at whichever hit is found first instead of searching for the nearest, so there is no
    // surface to report.
    rtcOccluded1(impl_->top, &context, &ray);
    // Embree marks a blocked ray with tfar = -infinity.
    return ray.tfar < 0.0f;
}

int RayScene::enclosingObject(const Vec3& p) const {
    static const Vec3 kAxes[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    const double infinity = std::numeric_limits<double>::infinity();
    // Stands for "none yet"; it cannot clash with a real object because addInstance refuses
    // negative indices.
    int object = -1;
    for (const Vec3& axis : kAxes) {
        SurfaceHit hit;
        // One direction that escapes or meets a front face is enough to rule out enclosure, so the
        // remaining axes are skipped.
        if (!intersect(p, axis, 0.0, infinity, &hit) || hit.frontFace) return -1;
        // Compares object indices, not instances, so instances added under one objectIndex count
        // as one object.
        if (object >= 0 && hit.object != object) return -1;
        object = hit.object;
    }
    return object;
}

}  // namespace refhost
