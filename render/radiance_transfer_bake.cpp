// The radiance-transfer bake of a surface: its key, the bakes kept for the load and on disk, and
// the batches of views, drawn whole or settled on the CPU (render/bake_view_plan.h) with only the
// pixels in doubt drawn by the passes of render/bake_passes.h.
#include "render/radiance_transfer_bake.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "assets/scene.h"
#include "base/bake_cache.h"
#include "base/gl_extensions.h"
#include "base/loading.h"
#include "base/status.h"
#include "render/bake_occluders.h"
#include "render/bake_passes.h"
#include "render/bake_view_plan.h"
#include "render/object_prepare.h"
#include "render/radiance_transfer.h"
#include "render/render_state.h"
#include "render/render_target.h"
#include "shaders/object_data.h"

namespace {

constexpr float kPolarEpsilon = 0.00001f;        // radians: a normal this close to +Z or -Z has azimuth 0

// Runs work (index) for index 0 .. count - 1 on the machine's cores: on helper threads while the
// caller runs during (), after which the caller takes its share of what is left.
template <typename Work, typename During>
void ForEachIndexBeside (int count, const Work& work, const During& during)
{
    const int threads = static_cast<int> (std::clamp (std::thread::hardware_concurrency (), 1u, 8u));
    std::atomic<int> next {0};
    auto run = [&] {
        for (int i = next++; i < count; i = next++)
            work (i);
    };
    std::vector<std::thread> helpers;
    for (int t = 0; t < std::max (1, std::min (threads, count) - 1); ++t)
        helpers.emplace_back (run);
    during ();
    run ();
    for (std::thread& helper : helpers)
        helper.join ();
}

// The same with nothing else for the caller to do.
template <typename Work>
void ForEachIndex (int count, const Work& work)
{
    ForEachIndexBeside (count, work, [] {});
}

}  // namespace

void NormalAngles (const float normal[3], float* theta, float* phi)
{
    const float nx = normal[0], ny = normal[1], nz = std::clamp (normal[2], -1.0f, 1.0f);
    *theta = std::acos (nz);
    const float xy = std::sqrt (nx * nx + ny * ny);
    if (std::fabs (*theta) < kPolarEpsilon || std::fabs (*theta - 3.1415927f) < kPolarEpsilon || !(xy > 0.0f)) {
        *phi = 0.0f;
        return;
    }
    *phi = std::asin (std::clamp (ny / xy, -1.0f, 1.0f));
    if (nx < 0.0f)
        *phi = 3.1415927f - *phi;
}

namespace {

// Everything the bake's result depends on besides the vertices and occluders: its constants, its
// tables and the driver that rasterises the views. Raising the version retires every entry.
void AddBakeParameters (QuarnBakeHasher* hasher, const QuarnRadianceTransfer& transfer)
{
    const char version[] = "radiance transfer bake 1";
    AddToBakeKey (hasher, version, sizeof version);
    const double constants[] = {kBakeTile,        kBakeTilesPerRow, kBakeViewHalfAngle, kBakeViewNear,     kBakeViewFar,
                                kPolarEpsilon,    kShCoefficients,  kBasisColumns,      kBasisRows,    kWeightTableSize,
                                kSphereRings,     kSphereColumns,   kReductionGridSide, kBakeSumPasses};
    AddToBakeKey (hasher, constants, sizeof constants);
    AddToBakeKey (hasher, transfer.basis, sizeof transfer.basis);
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
        const char* text = reinterpret_cast<const char*> (glGetString (name));
        if (text != nullptr)
            AddToBakeKey (hasher, text, std::strlen (text) + 1);
    }
}

// The render targets of the bake chain, made again when loading gave them back.
bool UseBakeTargets (QuarnRenderState* state, QuarnError* error)
{
    for (int target = kViewTarget; target <= kResultTarget; ++target)
        if (state->renderTargets.target[target].texture == 0 && !CreateRenderTarget (&state->renderTargets, &state->settings, target, error))
            return false;
    return true;
}

const QuarnBakeMemoryEntry* FindRemembered (const QuarnRadianceTransfer& transfer, const QuarnBakeKey& key,
                                            size_t floatCount)
{
    for (int i = 0; i < transfer.bakeMemoryCount; ++i) {
        const QuarnBakeMemoryEntry& entry = transfer.bakeMemory[i];
        if (entry.floatCount == floatCount && std::memcmp (entry.key.bytes, key.bytes, sizeof key.bytes) == 0)
            return &entry;
    }
    return nullptr;
}

// Keeps a bake for the rest of the load; a full table keeps what it has.
void Remember (QuarnRadianceTransfer* transfer, const QuarnBakeKey& key, const float* floats, size_t floatCount)
{
    if (transfer->bakeMemoryCount >= kBakeMemoryEntries)
        return;
    float* copy = static_cast<float*> (std::malloc (std::max<size_t> (floatCount, 1) * sizeof (float)));
    if (copy == nullptr)
        return;
    std::memcpy (copy, floats, floatCount * sizeof (float));
    transfer->bakeMemory[transfer->bakeMemoryCount++] = {key, floatCount, copy};
}

// Vertex v's index of the first vertex with its position and normal: that vertex sees the same
// view and gives v its vector.
std::vector<int> FirstWithView (const uint8_t* vertices, int stride, int vertexCount)
{
    struct VertexView {
        float values[6];
        bool operator== (const VertexView& other) const { return std::memcmp (values, other.values, sizeof values) == 0; }
    };
    struct ViewHash {
        size_t operator() (const VertexView& view) const { return XXH3_64bits (view.values, sizeof view.values); }
    };
    std::unordered_map<VertexView, int, ViewHash> seen;
    seen.reserve (static_cast<size_t> (vertexCount));
    std::vector<int> firstWithView (static_cast<size_t> (vertexCount));
    for (int v = 0; v < vertexCount; ++v) {
        VertexView view;
        std::memcpy (view.values, vertices + static_cast<size_t> (v) * stride, sizeof view.values);
        firstWithView[v] = seen.emplace (view, v).first->second;
    }
    return firstWithView;
}

// Steps of the loading screen: four per batch while any are left.
void CountBatchSteps (int* stepsLeft)
{
    for (int q = 0; q < kShGroups && *stepsLeft > 0; ++q) {
        --*stepsLeft;
        LoadingStep (1);
    }
}

// Every view drawn whole and summed by the chain of passes, batch by batch.
void BakeViewsDrawnWhole (QuarnRenderState* state, BakeOccluders* occluders, const uint8_t* vertices, int stride,
                          int vertexCount, const std::vector<int>& firstWithView, float* coefficients, int* stepsLeft)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    auto* quads = static_cast<SphereQuads*> (std::malloc (sizeof (SphereQuads)));
    std::vector<ViewDraws> draws (kBakeBatch);
    std::vector<float> results (static_cast<size_t> (kBakeBatch) * kShGroups * 4);
    auto* rows = reinterpret_cast<float (*)[kShGroups * kBakeTilesPerRow][4]> (results.data ());
    for (int first = 0; first < vertexCount && quads != nullptr; first += kBakeBatch) {
        const int count = std::min (kBakeBatch, vertexCount - first);
        int freshCount = 0;
        for (int v = 0; v < count; ++v) {
            draws[v].occluders.clear ();
            draws[v].sphere.clear ();
            if (firstWithView[first + v] != first + v)
                continue;
            ++freshCount;
            const float* p = reinterpret_cast<const float*> (vertices + static_cast<size_t> (first + v) * stride);
            float theta = 0.0f, phi = 0.0f;
            NormalAngles (p + 3, &theta, &phi);
            double axis[3];
            ViewAxis (theta, phi, axis);
            WholeView (transfer, *occluders, quads, p, axis, &draws[v]);
        }
        if (freshCount == 0)
            continue;
        RenderViews (state, *occluders, vertices, stride, first, count, draws.data ());
        for (int q = 0; q < kShGroups; ++q) {
            WeightViews (state, q);
            for (int target = kWeightTarget + 1; target <= kResultTarget; ++target)
                SumPass (state, target);
            KeepResult (state, q);
        }
        ReadResults (state, rows);
        CountBatchSteps (stepsLeft);
        for (int v = 0; v < count; ++v)
            if (firstWithView[first + v] == first + v)
                for (int q = 0; q < kShGroups; ++q)
                    std::memcpy (&coefficients[static_cast<size_t> (first + v) * kShCoefficients + 4 * q],
                                 rows[v / kBakeTilesPerRow][q * kBakeTilesPerRow + v % kBakeTilesPerRow],
                                 4 * sizeof (float));
    }
    std::free (quads);
}

// One batch of views settled on the CPU: its plans, what the driver draws, which views are new.
struct PlannedBatch {
    int first = 0;
    int count = 0;
    bool fresh[kBakeBatch] = {};
    bool drawn = false;                           // some view has pixels in doubt
    std::vector<ViewPlan> plans = std::vector<ViewPlan> (kBakeBatch);
    std::vector<ViewDraws> draws = std::vector<ViewDraws> (kBakeBatch);
};

// What the views settled on the CPU read, and where their sums go.
struct CpuBake {
    const QuarnRadianceTransfer* transfer;
    const BakeOccluders* occluders;
    const std::vector<float>* positions;
    const uint8_t* vertices;                      // position and normal first in each
    int stride;                                   // bytes from one vertex to the next
    int vertexCount;
    const std::vector<int>* firstWithView;
    float* coefficients;                          // 16 per vertex
    const BakeSphere* sphere;
    float weights[kBakeTile][kBakeTile][4];       // the weight table read back
};

// The first vertex of every batch that has a new view, in order.
std::vector<int> BatchesWithNewViews (const CpuBake& bake)
{
    std::vector<int> starts;
    for (int first = 0; first < bake.vertexCount; first += kBakeBatch) {
        const int count = std::min (kBakeBatch, bake.vertexCount - first);
        bool fresh = false;
        for (int v = 0; v < count && !fresh; ++v)
            fresh = (*bake.firstWithView)[first + v] == first + v;
        if (fresh)
            starts.push_back (first);
    }
    return starts;
}

void BeginBatch (const CpuBake& bake, PlannedBatch* batch, int first)
{
    batch->first = first;
    batch->count = std::min (kBakeBatch, bake.vertexCount - first);
    for (int v = 0; v < batch->count; ++v)
        batch->fresh[v] = (*bake.firstWithView)[first + v] == first + v;
}

// View v of the batch planned: what is settled, and what the driver must draw.
void PlanView (const CpuBake& bake, PlannedBatch* batch, int v)
{
    ViewDraws& draws = batch->draws[v];
    draws.occluders.clear ();
    draws.sphere.clear ();
    if (!batch->fresh[v])
        return;
    const float* p = reinterpret_cast<const float*> (bake.vertices + static_cast<size_t> (batch->first + v) * bake.stride);
    float theta = 0.0f, phi = 0.0f;
    NormalAngles (p + 3, &theta, &phi);
    double axis[3], rotation[3][3];
    ViewAxis (theta, phi, axis);
    ViewRotation (theta, phi, rotation);
    PlanOccluders (*bake.occluders, *bake.positions, p, rotation, axis, &batch->plans[v], &draws);
    PlanCodes (*bake.sphere, rotation, &batch->plans[v], &draws);
}

// Whether the driver draws anything for the planned batch.
void FinishPlan (PlannedBatch* batch)
{
    batch->drawn = false;
    for (int v = 0; v < batch->count && !batch->drawn; ++v)
        batch->drawn = !batch->draws[v].occluders.empty () || !batch->draws[v].sphere.empty ();
}

// View v of the batch summed into its vertex's coefficients, the pixels in doubt from picture.
void SumBatchView (CpuBake& bake, const PlannedBatch* batch, const uint8_t* picture, int v)
{
    if (batch->fresh[v])
        SumView (*bake.transfer, batch->plans[v], bake.weights, picture, v,
                 &bake.coefficients[static_cast<size_t> (batch->first + v) * kShCoefficients]);
}

// Views settled on the CPU. The planning of the next batch and the sums of the last one run on
// the helper threads while the driver draws and reads back the pixels in doubt of this one.
void BakeViewsSettledOnCpu (QuarnRenderState* state, BakeOccluders* occluders, const std::vector<float>& positions,
                            const uint8_t* vertices, int stride, int vertexCount,
                            const std::vector<int>& firstWithView, float* coefficients, int* stepsLeft)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    auto* sphere = static_cast<BakeSphere*> (std::malloc (sizeof (BakeSphere)));
    auto* bake = static_cast<CpuBake*> (std::malloc (sizeof (CpuBake)));
    if (sphere == nullptr || bake == nullptr) {
        std::free (sphere);
        std::free (bake);
        return;
    }
    BuildBakeSphere (state, sphere);
    *bake = {&transfer, occluders, &positions, vertices, stride, vertexCount, &firstWithView, coefficients, sphere, {}};
    GLint bound = 0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture (GL_TEXTURE_2D, transfer.weightTexture);
    glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, bake->weights);
    glBindTexture (GL_TEXTURE_2D, static_cast<GLuint> (bound));
    // Three batches in flight: one drawn, the next planned, the last summed; two pictures read back.
    std::vector<PlannedBatch> batches (3);
    std::vector<uint8_t> pictures[2];
    for (std::vector<uint8_t>& picture : pictures)
        picture.resize (static_cast<size_t> (kBakeSize) * kBakeSize * 4);

    const std::vector<int> starts = BatchesWithNewViews (*bake);
    const int batchCount = static_cast<int> (starts.size ());
    if (batchCount > 0) {
        BeginBatch (*bake, &batches[0], starts[0]);
        ForEachIndex (batches[0].count, [&] (int v) { PlanView (*bake, &batches[0], v); });
        FinishPlan (&batches[0]);
    }
    for (int b = 0; b < batchCount; ++b) {
        PlannedBatch* current = &batches[b % 3];
        PlannedBatch* next = b + 1 < batchCount ? &batches[(b + 1) % 3] : nullptr;
        const PlannedBatch* last = b > 0 ? &batches[(b + 2) % 3] : nullptr;
        const uint8_t* lastPicture = pictures[(b + 1) % 2].data ();
        uint8_t* picture = pictures[b % 2].data ();
        if (next != nullptr)
            BeginBatch (*bake, next, starts[b + 1]);
        auto drawAndRead = [&] {
            if (current->drawn) {
                RenderViews (state, *occluders, vertices, stride, current->first, current->count,
                             current->draws.data ());
                ReadViews (state, picture);
            }
            CountBatchSteps (stepsLeft);
        };
        // The next batch is planned and the last one summed while the driver draws this one;
        // then this thread helps.
        const int planned = next != nullptr ? next->count : 0;
        const int summed = last != nullptr ? last->count : 0;
        ForEachIndexBeside (planned + summed, [&] (int i) {
            if (i < planned)
                PlanView (*bake, next, i);
            else
                SumBatchView (*bake, last, lastPicture, i - planned);
        }, drawAndRead);
        if (next != nullptr)
            FinishPlan (next);
    }
    if (batchCount > 0) {
        const PlannedBatch* lastBatch = &batches[(batchCount - 1) % 3];
        const uint8_t* lastPicture = pictures[(batchCount - 1) % 2].data ();
        ForEachIndex (lastBatch->count, [&] (int v) { SumBatchView (*bake, lastBatch, lastPicture, v); });
    }
    std::free (bake);
    std::free (sphere);
}

// The bake of the vertices into coefficients, 16 per vertex in vertex order. A vertex with the
// position and normal of an earlier one sees the same view and takes its vector; a batch with
// nothing new to see runs no pass.
void BakeVertices (QuarnRenderState* state, BakeOccluders* occluders, const std::vector<float>& positions,
                   const uint8_t* vertices, int stride, int vertexCount, float* coefficients, int* stepsLeft,
                   QuarnBakeWay way)
{
    const std::vector<int> firstWithView = FirstWithView (vertices, stride, vertexCount);
    if (way == QuarnBakeWay::kEveryViewDrawn)
        BakeViewsDrawnWhole (state, occluders, vertices, stride, vertexCount, firstWithView, coefficients, stepsLeft);
    else
        BakeViewsSettledOnCpu (state, occluders, positions, vertices, stride, vertexCount, firstWithView,
                               coefficients, stepsLeft);
    for (int v = 0; v < vertexCount; ++v)
        if (firstWithView[v] != v)
            std::memcpy (&coefficients[static_cast<size_t> (v) * kShCoefficients],
                         &coefficients[static_cast<size_t> (firstWithView[v]) * kShCoefficients],
                         kShCoefficients * sizeof (float));
}

// The surface's vertices as its buffer holds them (at least one byte, so the block always exists).
std::vector<uint8_t> ReadSurfaceVertices (const QuarnSurfaceData& surface)
{
    const size_t bytes = static_cast<size_t> (surface.vertexCount) * surface.vertexStride;
    std::vector<uint8_t> vertices (std::max<size_t> (bytes, 1));
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface.vertexBuffer);
    glExt.glGetBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (bytes), vertices.data ());
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    return vertices;
}

}  // namespace

bool BakeRadianceTransfer (QuarnRenderState* state, const QuarnObject* object, QuarnSurfaceData* surface,
                           QuarnError* error)
{
    const QuarnObjectData* data = ObjectDataOf (&state->meshes, *object);
    if (data == nullptr)
        return true;
    QuarnRadianceTransfer& transfer = state->radianceTransfer;
    if (transfer.weightingProgram == 0)
        return Failf (error, 1,
                      "Object %s: surface \"%s\" needs the radiance-transfer bake, which has no render targets",
                      data->fileName, surface->name);
    const VertexLayout layout = SurfaceVertexLayout (data->weightMapCount != 0, surface->normalMapLayer != 0, true,
                                                     surface->layerCount);
    if (layout.stride != surface->vertexStride)
        return Failf (error, 1, "Object %s: surface \"%s\" has %d-byte vertices without room for transfer coefficients",
                      data->fileName, surface->name, surface->vertexStride);
    // The vectors change what a surface shows, not how it is drawn: states, programs and formats
    // are the same with any.
    if (transfer.bakeSkipped != 0)
        return true;

    std::vector<uint8_t> vertices = ReadSurfaceVertices (*surface);

    BakeOccluders occluders;
    std::vector<float> positions;
    std::vector<uint32_t> triangles;
    if (!BuildOccluders (*data, &occluders, &positions, &triangles)) {
        ReleaseOccluders (&occluders);
        return Failf (error, 1, "Object %s: a triangle of the object points past its surface's vertices", data->fileName);
    }

    // The key: the bake's parameters, this surface's positions and normals, every occluder.
    QuarnBakeHasher hasher;
    BeginBakeKey (&hasher);
    AddBakeParameters (&hasher, transfer);
    const int32_t counts[3] = {surface->vertexCount, static_cast<int32_t> (positions.size ()),
                               static_cast<int32_t> (triangles.size ())};
    AddToBakeKey (&hasher, counts, sizeof counts);
    for (int v = 0; v < surface->vertexCount; ++v)
        AddToBakeKey (&hasher, &vertices[static_cast<size_t> (v) * surface->vertexStride], 6 * sizeof (float));
    AddToBakeKey (&hasher, positions.data (), positions.size () * sizeof (float));
    AddToBakeKey (&hasher, triangles.data (), triangles.size () * sizeof (uint32_t));
    const QuarnBakeKey key = FinishBakeKey (&hasher);

    // Four loading steps per batch of 1024 vertices and one batch more, however the vectors come.
    int stepsLeft = kShGroups * (surface->vertexCount / kBakeBatch + 1);
    const size_t floatCount = static_cast<size_t> (surface->vertexCount) * kShCoefficients;
    std::vector<float> coefficients (std::max<size_t> (floatCount, 1));
    char folder[kBakeCachePathLength];
    const bool cached = BakeCacheFolder (folder);
    bool found = false;
    if (const QuarnBakeMemoryEntry* entry = FindRemembered (transfer, key, floatCount)) {
        std::memcpy (coefficients.data (), entry->floats, floatCount * sizeof (float));
        found = true;
    } else if (cached && ReadBakeCacheEntry (folder, key, coefficients.data (), floatCount)) {
        Remember (&transfer, key, coefficients.data (), floatCount);
        found = true;
    }
    if (!found) {
        if (!UseBakeTargets (state, error)) {
            ReleaseOccluders (&occluders);
            return false;
        }
        BakeVertices (state, &occluders, positions, vertices.data (), surface->vertexStride, surface->vertexCount,
                      coefficients.data (), &stepsLeft, QuarnBakeWay::kSettledOnCpu);
        Remember (&transfer, key, coefficients.data (), floatCount);
        if (cached)
            WriteBakeCacheEntry (folder, key, coefficients.data (), floatCount);
    }
    ReleaseOccluders (&occluders);
    if (stepsLeft > 0)
        LoadingStep (stepsLeft);

    for (int v = 0; v < surface->vertexCount; ++v)
        std::memcpy (&vertices[static_cast<size_t> (v) * surface->vertexStride + layout.transfer],
                     &coefficients[static_cast<size_t> (v) * kShCoefficients], kShCoefficients * sizeof (float));
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface->vertexBuffer);
    const size_t bytes = static_cast<size_t> (surface->vertexCount) * surface->vertexStride;
    glExt.glBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (bytes), vertices.data ());
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    return true;
}

bool BakeTransferVectors (QuarnRenderState* state, const QuarnObject* object, const QuarnSurfaceData* surface,
                          QuarnBakeWay way, float* coefficients, QuarnError* error)
{
    const QuarnObjectData* data = ObjectDataOf (&state->meshes, *object);
    if (data == nullptr || state->radianceTransfer.weightingProgram == 0)
        return Failf (error, 1, "Object %s: nothing to bake", object->fileName);
    std::vector<uint8_t> vertices = ReadSurfaceVertices (*surface);
    BakeOccluders occluders;
    std::vector<float> positions;
    std::vector<uint32_t> triangles;
    bool baked = BuildOccluders (*data, &occluders, &positions, &triangles);
    if (!baked)
        Failf (error, 1, "Object %s: a triangle of the object points past its surface's vertices", data->fileName);
    else if ((baked = UseBakeTargets (state, error))) {
        int steps = 0;
        BakeVertices (state, &occluders, positions, vertices.data (), surface->vertexStride, surface->vertexCount,
                      coefficients, &steps, way);
    }
    ReleaseOccluders (&occluders);
    return baked;
}

void ForgetBakes (QuarnRenderState* state)
{
    QuarnRadianceTransfer& transfer = state->radianceTransfer;
    for (int i = 0; i < transfer.bakeMemoryCount; ++i)
        std::free (transfer.bakeMemory[i].floats);
    transfer.bakeMemoryCount = 0;
}

void ReleaseBakeTargets (QuarnRenderState* state)
{
    ForgetBakes (state);
    for (int target = kViewTarget; target <= kResultTarget; ++target)
        ReleaseRenderTarget (&state->renderTargets, target);
}
