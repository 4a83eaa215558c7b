// ReadObject's cost for a triangulated grid and a quad grid of N x N cells, for the real LightWave
// files of the LightWave fixtures beside a peer importer's cost for the same files (raw, and with the
// post-processing that gives what this reader gives), and ear clipping
// of one large polygon: a star, a dented circle (1,000 and 10,000 corners), a tangle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if QUARN_HAVE_PEER_IMPORTER
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

#include "assets/lwo_object.h"
#include "assets/mesh_ops.h"
#include "base/archive.h"
#include "base/status.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/lwo_writer.h"

namespace {

// A wavy N x N grid with one UV map, as quads or cut into triangles.
LwoObjectData Grid (int cells, bool quads)
{
    LwoObjectData o;
    o.tags = {"Ground"};
    o.surfaces = {{.name = "Ground", .smoothingAngle = 1}};
    LwoVertexMap uv {"Texture", {}};
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x) {
            uv.entries.push_back ({uint32_t (o.points.size ()), {float (x) / cells, float (z) / cells}});
            o.points.push_back ({float (x), std::sin (x * 0.3f) * std::cos (z * 0.2f), float (z)});
        }
    o.uvMaps = {uv};
    const auto at = [cells] (int x, int z) { return uint32_t (z * (cells + 1) + x); };
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            if (quads) {
                o.polygons.push_back ({{at (x, z), at (x, z + 1), at (x + 1, z + 1), at (x + 1, z)}});
            } else {
                o.polygons.push_back ({{at (x, z), at (x, z + 1), at (x + 1, z + 1)}});
                o.polygons.push_back ({{at (x, z), at (x + 1, z + 1), at (x + 1, z)}});
            }
        }
    return o;
}

void ReadGrid (benchmark::State& state, bool quads)
{
    std::vector<uint8_t> image;
    std::string error;
    BuildArchive ({{"grid.lwo", WriteLwoObject (Grid (int (state.range (0)), quads))}}, false, &image, &error);
    char message[256];
    OpenArchiveFromMemory (image.data (), image.size (), "bench.dat", message, sizeof message);
    for (auto _ : state) {
        QuarnSimpleTriangleObject* object = nullptr;
        QuarnError failed {};
        if (!ReadObject ("grid.lwo", &object, &failed)) {
            state.SkipWithError (failed.message);
            break;
        }
        benchmark::DoNotOptimize (object->triangles);
        FreeObject (object);
    }
    state.SetItemsProcessed (state.iterations () * 2 * state.range (0) * state.range (0));
    CloseArchive ("");
}

void ReadTriangleGrid (benchmark::State& state)
{
    ReadGrid (state, false);
}

void ReadQuadGrid (benchmark::State& state)
{
    ReadGrid (state, true);
}

// Every .lwo file of the LightWave fixtures that both this reader and (where it is built in)
// the peer importer accept, so that both sides read the same files.
std::vector<ArchiveEntryData> RealObjects ()
{
    static std::vector<ArchiveEntryData> files = [] {
        std::vector<ArchiveEntryData> found;
        const std::filesystem::path root = std::filesystem::path (QUARN_SOURCE_DIR) / "tests" / "fixtures" / "lightwave";
        std::error_code failed;
        for (const auto& item : std::filesystem::recursive_directory_iterator (root, failed)) {
            if (!item.is_regular_file () || item.path ().extension () != ".lwo")
                continue;
            std::ifstream in (item.path (), std::ios::binary);
            found.push_back ({std::filesystem::relative (item.path (), root).generic_string (),
                              {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ()}});
        }
        std::sort (found.begin (), found.end (), [] (const auto& a, const auto& b) { return a.name < b.name; });

        std::vector<uint8_t> image;
        std::string error;
        char message[256];
        BuildArchive (found, false, &image, &error);
        OpenArchiveFromMemory (image.data (), image.size (), "fixtures", message, sizeof message);
        std::vector<ArchiveEntryData> accepted;
        for (ArchiveEntryData& file : found) {
            QuarnSimpleTriangleObject* object = nullptr;
            QuarnError refused {};
            bool ours = ReadObject (file.name.c_str (), &object, &refused);
            FreeObject (object);
#if QUARN_HAVE_PEER_IMPORTER
            Assimp::Importer importer;
            ours = ours && importer.ReadFileFromMemory (file.bytes.data (), file.bytes.size (), 0, "lwo") != nullptr;
#endif
            if (ours)
                accepted.push_back (std::move (file));
        }
        CloseArchive ("");
        return accepted;
    }();
    return files;
}

void SetFileCounters (benchmark::State& state, const std::vector<ArchiveEntryData>& files)
{
    size_t bytes = 0;
    for (const ArchiveEntryData& file : files)
        bytes += file.bytes.size ();
    state.SetItemsProcessed (state.iterations () * int64_t (files.size ()));
    state.SetBytesProcessed (state.iterations () * int64_t (bytes));
    state.counters["files"] = double (files.size ());
}

// One iteration reads every accepted fixture once.
void ReadRealObjects (benchmark::State& state)
{
    const std::vector<ArchiveEntryData> files = RealObjects ();
    std::vector<uint8_t> image;
    std::string error;
    char message[256];
    BuildArchive (files, false, &image, &error);
    OpenArchiveFromMemory (image.data (), image.size (), "fixtures", message, sizeof message);
    for (auto _ : state)
        for (const ArchiveEntryData& file : files) {
            QuarnSimpleTriangleObject* object = nullptr;
            QuarnError failed {};
            if (!ReadObject (file.name.c_str (), &object, &failed)) {
                state.SkipWithError (failed.message);
                break;
            }
            benchmark::DoNotOptimize (object->triangles);
            FreeObject (object);
        }
    SetFileCounters (state, files);
    CloseArchive ("");
}

#if QUARN_HAVE_PEER_IMPORTER
// The peer's import of the same files from memory with the given post-processing steps, one
// importer kept for all files as a loader of many files keeps it. Each import comes with the peer's
// own normals (smoothed, per corner), as this reader's triangles come with face normals.
// - raw: no steps; each polygon stays whole, with a vertex per corner.
// - triangulated: every polygon cut into triangles, the import that matches what this reader
//   delivers (triangles with normals); the fair comparison.
// - triangulated_shared_points: also corners that are one point of the file made one vertex again,
//   as this reader keeps the file's points (which costs it nothing: the file shares them).
void PeerImportRealObjects (benchmark::State& state, unsigned steps)
{
    const std::vector<ArchiveEntryData> files = RealObjects ();
    Assimp::Importer importer;
    for (auto _ : state)
        for (const ArchiveEntryData& file : files) {
            const aiScene* scene = importer.ReadFileFromMemory (file.bytes.data (), file.bytes.size (), steps, "lwo");
            if (scene == nullptr) {
                state.SkipWithError (importer.GetErrorString ());
                break;
            }
            benchmark::DoNotOptimize (scene);
            importer.FreeScene ();
        }
    SetFileCounters (state, files);
}
#endif

// A circle of N corners with every other corner pulled in: concave everywhere.
void CutConcavePolygon (benchmark::State& state)
{
    const int n = int (state.range (0));
    std::vector<QuarnSimplePoint> points (n);
    std::vector<int32_t> corners (n);
    for (int i = 0; i < n; ++i) {
        const float r = i % 2 ? 0.6f : 1.0f;
        points[i].position[0] = r * std::cos (-6.2831853f * i / n);
        points[i].position[2] = r * std::sin (-6.2831853f * i / n);
        corners[i] = i;
    }
    std::vector<int32_t> triangles (3 * n);
    for (auto _ : state)
        benchmark::DoNotOptimize (TriangulatePolygon (points.data (), corners.data (), n,
                                                      reinterpret_cast<int32_t (*)[3]> (triangles.data ())));
}

// An outline as a modeller draws one: N corners round a circle, every other one dented in by about an
// edge's length, so half the corners are reflex and each ear is small beside the whole. Its cost
// grows about as N log N: compare 1,000 with 10,000 corners. (The star above, whose spikes stay
// long as N grows, makes every ear's box hold a share of all corners, so it grows faster.)
void CutDentedOutline (benchmark::State& state)
{
    const int n = int (state.range (0));
    std::vector<QuarnSimplePoint> points (n);
    std::vector<int32_t> corners (n);
    const float dent = 3.0f * 6.2831853f / float (n);
    for (int i = 0; i < n; ++i) {
        const float r = i % 2 ? 1.0f - dent : 1.0f;
        points[i].position[0] = r * std::cos (-6.2831853f * i / n);
        points[i].position[2] = r * std::sin (-6.2831853f * i / n);
        corners[i] = i;
    }
    std::vector<int32_t> triangles (3 * n);
    for (auto _ : state)
        benchmark::DoNotOptimize (TriangulatePolygon (points.data (), corners.data (), n,
                                                      reinterpret_cast<int32_t (*)[3]> (triangles.data ())));
}

// N corners at random places in the plane: a tangled outline with few ears, the costliest to cut.
void CutTangledPolygon (benchmark::State& state)
{
    const int n = int (state.range (0));
    std::vector<QuarnSimplePoint> points (n);
    std::vector<int32_t> corners (n);
    uint32_t seed = 12345;
    const auto next = [&seed] { return float ((seed = seed * 1664525u + 1013904223u) >> 8) / float (1 << 24); };
    for (int i = 0; i < n; ++i) {
        points[i].position[0] = next ();
        points[i].position[2] = next ();
        corners[i] = i;
    }
    std::vector<int32_t> triangles (3 * n);
    for (auto _ : state)
        benchmark::DoNotOptimize (TriangulatePolygon (points.data (), corners.data (), n,
                                                      reinterpret_cast<int32_t (*)[3]> (triangles.data ())));
}

}  // namespace

BENCHMARK (ReadTriangleGrid)->Arg (16)->Arg (128);
BENCHMARK (ReadQuadGrid)->Arg (16)->Arg (128);
BENCHMARK (ReadRealObjects)->Unit (benchmark::kMicrosecond);
#if QUARN_HAVE_PEER_IMPORTER
BENCHMARK_CAPTURE (PeerImportRealObjects, raw, 0u)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (PeerImportRealObjects, triangulated, unsigned (aiProcess_Triangulate))->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (PeerImportRealObjects, triangulated_shared_points,
                   unsigned (aiProcess_Triangulate | aiProcess_JoinIdenticalVertices))
    ->Unit (benchmark::kMicrosecond);
#endif
BENCHMARK (CutConcavePolygon)->Arg (16)->Arg (256)->Arg (1000);
BENCHMARK (CutDentedOutline)->Arg (1000)->Arg (10000);
BENCHMARK (CutTangledPolygon)->Arg (256)->Arg (1023);
