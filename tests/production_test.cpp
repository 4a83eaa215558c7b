// The sample production as the build makes it: the soundtrack, the archive and its files as the
// player and independent readers see them, and the same bytes on every run of the generator.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <array>
#include <map>
#include <string>

#include <GL/gl.h>
#include <unistd.h>

#include "assets/envelope.h"
#include "assets/lwo_object.h"
#include "assets/scene.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "platform/platform.h"
#include "render/screenshot.h"
#include "shell/window.h"
#include "tests/run_command.h"
#include "tools/writers/mp3_writer.h"
#include "tests/must_succeed.h"
#include "tests/engine_record.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProduction = fs::path (QUARN_BINARY_DIR) / "production";

std::vector<uint8_t> ReadBytes (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::vector<uint8_t> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

// Runs a command; its standard output and error together, and its exit status.
std::string RunCommand (const std::string& command, int* status)
{
    const CommandRun run = ::RunCommand (command);
    *status = run.status;
    return run.out;
}

std::string Tool (const std::string& arguments, int* status)
{
    return RunCommand ((fs::path (QUARN_BINARY_DIR) / "quarn-tool").string () + " " + arguments, status);
}

// The smoke run: the player plays the film headless, soundtrack included, with no warning on the way.
TEST (Production, PlaysHeadlessWithoutAWarning)
{
    const CommandRun run = ::RunCommand ("cd / && " + (fs::path (QUARN_BINARY_DIR) / "quarn").string () +
                                       " --headless --frames 240 " + (kProduction / "demo.dat").string ());
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_EQ (run.out.find ("warning"), std::string::npos) << run.out;
    EXPECT_EQ (run.out.find ("Error"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("\nframes 240\n"), std::string::npos) << run.out;
    // The film starts with the title, and the scenes' own lines count every frame between them.
    EXPECT_NE (run.out.find ("\nscene Title frames "), std::string::npos) << run.out;
    long long sceneFrames = 0;
    for (size_t at = run.out.find ("\nscene "); at != std::string::npos; at = run.out.find ("\nscene ", at + 1)) {
        const size_t count = run.out.find (" frames ", at);
        ASSERT_NE (count, std::string::npos) << run.out;
        sceneFrames += std::stoll (run.out.substr (count + 8));
    }
    EXPECT_EQ (sceneFrames, 240) << run.out;
}

// --verbose says where the load's time went: every part of it is in one of the lines, so they add
// up to the whole (the inflate runs partly beside the rest, which the beside line takes back).
TEST (Production, TheLoadsLinesAddUpToItsTotal)
{
    const CommandRun run = ::RunCommand ("cd / && " + (fs::path (QUARN_BINARY_DIR) / "quarn").string () +
                                         " --headless --no-music --verbose --frames 1 " +
                                         (kProduction / "demo.dat").string ());
    ASSERT_EQ (run.status, 0) << run.out;
    std::map<std::string, double> lines;
    for (size_t at = run.out.find ("load_ms_"); at != std::string::npos; at = run.out.find ("load_ms_", at + 1)) {
        const size_t space = run.out.find (' ', at);
        ASSERT_NE (space, std::string::npos) << run.out;
        lines[run.out.substr (at + 8, space - at - 8)] = std::stod (run.out.substr (space + 1));
    }
    for (const char* name : {"inflate", "decode", "upload", "compile", "bake", "screen", "warmup", "driver",
                             "prepare", "beside", "total", "first_frame"})
        ASSERT_EQ (lines.count (name), 1u) << name << "\n" << run.out;
    double parts = 0.0;
    for (const auto& [name, ms] : lines) {
        EXPECT_GE (ms, 0.0) << name;
        if (name != "beside" && name != "total" && name != "first_frame")
            parts += ms;
    }
    EXPECT_LE (lines["beside"], lines["inflate"]);
    const double total = lines["total"];
    EXPECT_NEAR (parts - lines["beside"], total, 5.0 + 0.1 * total) << run.out;
    EXPECT_GE (lines["first_frame"], total);
}

TEST (Production, SoundtrackDecodesToTheFilmsLength)
{
    const std::vector<uint8_t> mp3 = ReadBytes (kProduction / "Ondrel.mp3");
    ASSERT_FALSE (mp3.empty ());
    // The player holds the file in a buffer of this size.
    EXPECT_LT (mp3.size (), 2300000u);
    std::vector<int16_t> pcm;
    int channels = 0, rate = 0;
    std::string error;
    ASSERT_TRUE (DecodeMp3 (mp3, &pcm, &channels, &rate, &error)) << error;
    EXPECT_EQ (channels, 2);
    EXPECT_EQ (rate, 44100);
    EXPECT_EQ (pcm.size () / 2, 80u * 44100u);
    // Not silence: some of every few seconds is loud.
    for (size_t second = 0; second + 4 < 80; second += 4) {
        int peak = 0;
        for (size_t i = second * 44100 * 2; i < (second + 4) * 44100 * 2; ++i)
            peak = std::max (peak, std::abs (int (pcm[i])));
        EXPECT_GT (peak, 3000) << "seconds " << second << " to " << second + 4;
    }
}

TEST (Production, ArchiveListsWithoutWarnings)
{
    int status = 0;
    const std::string listing = Tool ("list " + (kProduction / "demo.dat").string (), &status);
    EXPECT_EQ (status, 0) << listing;
    EXPECT_EQ (listing.find ("warning"), std::string::npos) << listing;
    for (const char* name : {"Demo/Skrypt.txt", "Demo/glow_h.fp", "Demo/glow_v.fp"})
        EXPECT_NE (listing.find (std::string (" ") + name + "\n"), std::string::npos) << name;
}

TEST (Production, GeneratorWritesTheSameBytesEveryRun)
{
    const fs::path again = fs::temp_directory_path () / ("quarn-production-again-" + std::to_string (getpid ()));
    fs::remove_all (again);
    int status = 0;
    const std::string output =
        RunCommand ((fs::path (QUARN_BINARY_DIR) / "make-production").string () + " " + (again / "data").string () + " " +
                 (again / "Ondrel.mp3").string (),
             &status);
    ASSERT_EQ (status, 0) << output;
    EXPECT_EQ (ReadBytes (again / "Ondrel.mp3"), ReadBytes (kProduction / "Ondrel.mp3"));
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator (kProduction / "data")) {
        if (!entry.is_regular_file ())
            continue;
        ++files;
        const fs::path relative = fs::relative (entry.path (), kProduction / "data");
        EXPECT_EQ (ReadBytes (again / "data" / relative), ReadBytes (entry.path ())) << relative;
    }
    EXPECT_GT (files, 0u);
    fs::remove_all (again);
}

// The archive's files of one kind (by extension), as archive names.
std::vector<std::string> ProductionFiles (const std::string& extension)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator (kProduction / "data"))
        if (entry.is_regular_file () && entry.path ().extension () == extension)
            names.push_back (fs::relative (entry.path (), kProduction / "data").generic_string ());
    std::sort (names.begin (), names.end ());
    return names;
}

// The number after "key " at the start of a line of the output, or -1.
long Field (const std::string& output, const std::string& key)
{
    const std::string prefix = key + " ";
    for (size_t at = 0; at < output.size ();) {
        const size_t end = output.find ('\n', at);
        const std::string line = output.substr (at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare (0, prefix.size (), prefix) == 0)
            return std::strtol (line.c_str () + prefix.size (), nullptr, 10);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return -1;
}

std::string Archived (const std::string& name)
{
    return (kProduction / "demo.dat").string () + ":" + name;
}

TEST (Production, ObjectsReadAsAssimpReadsThem)
{
    const std::vector<std::string> objects = ProductionFiles (".lwo");
    ASSERT_GE (objects.size (), 10u);
    for (const std::string& name : objects) {
        int status = 0;
        const std::string ours = Tool ("object " + Archived (name), &status);
        ASSERT_EQ (status, 0) << name << ": " << ours;
        EXPECT_EQ (ours.find ("warning"), std::string::npos) << ours;
        // A raw import keeps one mesh and one material per surface and three vertices per triangle.
        const std::string theirs = RunCommand ("assimp info " + (kProduction / "data" / name).string () + " -r", &status);
        ASSERT_EQ (status, 0) << name << ": " << theirs;
        auto assimp = [&] (const char* key) {
            const size_t at = theirs.find (std::string ("\n") + key + ":");
            return at == std::string::npos ? -1L : std::strtol (theirs.c_str () + at + std::strlen (key) + 2, nullptr, 10);
        };
        const long triangles = Field (ours, "triangles"), surfaces = Field (ours, "surfaces");
        const long patches = std::max (0L, Field (ours, "patches"));
        EXPECT_GT (triangles, 0) << name;
        if (patches == 0) {
            EXPECT_EQ (assimp ("Faces"), triangles) << name;
            EXPECT_EQ (assimp ("Vertices"), 3 * triangles) << name;
        } else {
            // A patch object's cage of four-cornered patches, which a raw import keeps as they
            // are; refined twice, each is drawn as 16 quads.
            EXPECT_EQ (assimp ("Faces"), patches) << name;
            EXPECT_EQ (assimp ("Vertices"), 4 * patches) << name;
            EXPECT_EQ (triangles, 32 * patches) << name;
        }
        EXPECT_EQ (assimp ("Materials"), surfaces) << name;
        EXPECT_LT (Field (ours, "points"), 32768) << name << ": point indices must fit the reader's two bytes";
    }
}

TEST (Production, PicturesOpenInImageMagickWithTheSizeThePlayerReads)
{
    size_t pictures = 0;
    for (const char* extension : {".jpg", ".bmp", ".tga", ".png"})
        for (const std::string& name : ProductionFiles (extension)) {
            ++pictures;
            int status = 0;
            const std::string ours = Tool ("image " + Archived (name), &status);
            ASSERT_EQ (status, 0) << name << ": " << ours;
            const std::string theirs =
                RunCommand ("identify -format '%w %h' " + (kProduction / "data" / name).string (), &status);
            ASSERT_EQ (status, 0) << name << ": " << theirs;
            EXPECT_EQ (theirs, std::to_string (Field (ours, "width")) + " " + std::to_string (Field (ours, "height")))
                << name;
        }
    EXPECT_GE (pictures, 30u);
    EXPECT_FALSE (ProductionFiles (".png").empty ());
}

// The film carries the forms real files come in, each on an object the shot tests look at: the
// lighthouse saved as LWO3 with its clips numbered from 0 and a cylindrical projection of a PNG
// picture, the buoy made of subdivision patches.
TEST (Production, CarriesTheFormsRealFilesComeIn)
{
    const std::vector<uint8_t> lighthouse = ReadBytes (kProduction / "data" / "Demo" / "Obj" / "Lighthouse.lwo");
    ASSERT_GE (lighthouse.size (), 12u);
    EXPECT_EQ (std::string (lighthouse.begin (), lighthouse.begin () + 4), "FORM");
    EXPECT_EQ (std::string (lighthouse.begin () + 8, lighthouse.begin () + 12), "LWO3");
    int status = 0;
    const std::string tower = Tool ("object " + Archived ("Demo/Obj/Lighthouse.lwo"), &status);
    EXPECT_EQ (status, 0) << tower;
    EXPECT_NE (tower.find ("\nclip 0 still Demo/Tex/Lighthouse.png\n"), std::string::npos) << tower;
    EXPECT_NE (tower.find ("mapping cylindrical axis Y"), std::string::npos) << tower;
    EXPECT_EQ (Field (tower, "uv-maps"), 0) << tower;

    const std::vector<uint8_t> png = ReadBytes (kProduction / "data" / "Demo" / "Tex" / "Lighthouse.png");
    ASSERT_GE (png.size (), 8u);
    EXPECT_EQ (std::string (png.begin (), png.begin () + 8), "\x89PNG\r\n\x1a\n");

    const std::string buoy = Tool ("object " + Archived ("Demo/Obj/Buoy.lwo"), &status);
    EXPECT_EQ (status, 0) << buoy;
    EXPECT_NE (buoy.find ("\npatches 10 subdivided 2 times\n"), std::string::npos) << buoy;
}

TEST (Production, ScenesAndEnvelopesReadWithoutWarnings)
{
    int status = 0;
    const std::vector<std::string> scenes = ProductionFiles (".lws");
    EXPECT_EQ (scenes.size (), 6u);
    for (const std::string& name : scenes) {
        const std::string scene = Tool ("scene " + Archived (name), &status);
        EXPECT_EQ (status, 0) << name << ": " << scene;
        EXPECT_EQ (scene.find ("warning"), std::string::npos) << name << ": " << scene;
        EXPECT_GT (Field (scene, "cameras"), 0) << name;
        EXPECT_GT (Field (scene, "lights"), 0) << name;
        // Every surface's programs, written for this scene's look and compiled by the driver.
        const std::string programs = Tool ("programs " + Archived (name), &status);
        EXPECT_EQ (status, 0) << name << ": " << programs.substr (0, 2000);
        EXPECT_EQ (programs.find ("fault"), std::string::npos) << name;
        EXPECT_EQ (programs.find ("warning"), std::string::npos) << name;
    }
    for (const std::string& name : ProductionFiles (".env")) {
        const std::string envelope = Tool ("envelope " + Archived (name) + " 0 5000", &status);
        EXPECT_EQ (status, 0) << name << ": " << envelope;
        EXPECT_EQ (envelope.find ("warning"), std::string::npos) << name << ": " << envelope;
    }
}

// The film's repeating motions run on without a jerk: a bone's swing and a bubble's sway change
// their pace smoothly from one 20 ms frame to the next, over several periods and across each
// period's end, and a bubble's rise jumps only where it goes back from the top to the bottom,
// once a period.
TEST (Production, RepeatingMotionsMeetAtTheirPeriodsEnds)
{
    ASSERT_EQ (chdir (kProduction.c_str ()), 0);
    char message[512];
    ASSERT_TRUE (TryOpenArchive ("demo.dat", message, sizeof message)) << message;
    constexpr float kStep = 0.02f, kSpan = 30.0f;
    // The largest change of pace between neighbouring steps, against the largest step.
    const auto unevenness = [] (const Envelope* envelope, float* largestStep) {
        float previous = 0, largest = 0, worst = 0;
        for (int i = 0; i * kStep <= kSpan; ++i) {
            const float t = float (i) * kStep;
            const float step = EvaluateEnvelope (envelope, t + kStep) - EvaluateEnvelope (envelope, t);
            if (i > 0)
                worst = std::max (worst, std::fabs (step - previous));
            largest = std::max (largest, std::fabs (step));
            previous = step;
        }
        *largestStep = largest;
        return worst;
    };
    int bones = 0, bubbles = 0;
    for (const std::string& name : ProductionFiles (".lws")) {
        QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
        QuarnError error {};
        ASSERT_TRUE (ReadSceneFile (scene, name.c_str (), &error)) << error.message;
        for (int o = 0; o < scene->objectCount; ++o) {
            const QuarnObject& object = scene->objects[o];
            for (int b = 0; b < object.boneCount; ++b)
                for (int c = 3; c < 6; ++c) {
                    const Envelope& swing = object.bones[b].motion[c];
                    if (swing.keyCount < 3)
                        continue;
                    float largest = 0;
                    const float worst = unevenness (&swing, &largest);
                    EXPECT_LT (worst, 0.3f * largest) << name << ": bone " << b + 1 << " channel " << c;
                    ++bones;
                }
            if (std::strstr (object.fileName, "Bubble") == nullptr)
                continue;
            ++bubbles;
            float largest = 0;
            const float worst = unevenness (&object.motion[0], &largest);
            EXPECT_LT (worst, 0.3f * largest) << name << ": bubble " << o << " sway";
            const Envelope& rise = object.motion[1];
            ASSERT_GE (rise.keyCount, 2) << name;
            const float period = rise.keys[rise.keyCount - 1].time - rise.keys[0].time;
            int drops = 0;
            bool falling = false;
            float slowest = 1e9f, fastest = 0;
            for (int i = 0; i * kStep < kSpan; ++i) {
                const float step = EvaluateEnvelope (&rise, float (i + 1) * kStep) - EvaluateEnvelope (&rise, float (i) * kStep);
                // A sample may fall inside the drop's millisecond: two falling steps, one drop.
                if (step < 0) {
                    drops += falling ? 0 : 1;
                    falling = true;
                    continue;
                }
                falling = false;
                slowest = std::min (slowest, step);
                fastest = std::max (fastest, step);
            }
            EXPECT_NEAR (float (drops), kSpan / period, 1.0f) << name << ": bubble " << o;
            EXPECT_LT (fastest, 1.2f * slowest) << name << ": bubble " << o;
        }
        FreeSceneRecords (scene);
        std::free (scene);
    }
    EXPECT_GT (bones, 0);
    EXPECT_GT (bubbles, 0);
}

// A smoothed surface is smooth across its texture seams: where a tube or a body closes on itself
// the faces on both sides use the same points (their own UVs there come from corner UVs), so each
// point's normal is smoothed over all its faces. A second point at the same place would split the
// normals along the seam, and the light and the baked shading would jump across it.
TEST (Production, SmoothedSurfacesShareTheirSeamsPoints)
{
    ASSERT_EQ (chdir (kProduction.c_str ()), 0);
    char message[512];
    ASSERT_TRUE (TryOpenArchive ("demo.dat", message, sizeof message)) << message;
    int seams = 0;
    for (const std::string& name : ProductionFiles (".lwo")) {
        QuarnSimpleTriangleObject* object = nullptr;
        QuarnError error {};
        ASSERT_TRUE (ReadObject (name.c_str (), &object, &error)) << error.message;
        for (int surface = 0; surface < object->surfaceCount; ++surface) {
            if (object->surfaces[surface].smoothingAngle <= 0)
                continue;
            const float smoothingCos = object->surfaces[surface].smoothingCos;
            // Two points at one place split the smoothing only where faces of the two would have
            // been smoothed together (a crease sharper than the smoothing angle splits anyway).
            const auto smoothedTogether = [&] (int a, int b) {
                for (int i = 0; i < object->points[a].triangleCount; ++i)
                    for (int j = 0; j < object->points[b].triangleCount; ++j) {
                        const float* na = object->triangles[object->points[a].triangles[i]].normal;
                        const float* nb = object->triangles[object->points[b].triangles[j]].normal;
                        if (na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2] >= smoothingCos)
                            return true;
                    }
                return false;
            };
            std::map<std::array<float, 3>, int> pointAt;
            for (int t = 0; t < object->triangleCount; ++t) {
                const QuarnSimpleTriangle& triangle = object->triangles[t];
                if (triangle.surface != surface)
                    continue;
                seams += triangle.cornerUVCount > 0;
                for (int corner : triangle.vertex) {
                    const QuarnSimplePoint& point = object->points[corner];
                    const std::array<float, 3> at = {point.position[0], point.position[1], point.position[2]};
                    const auto [found, added] = pointAt.emplace (at, corner);
                    if (!added && found->second != corner) {
                        EXPECT_FALSE (smoothedTogether (found->second, corner))
                            << name << ": surface " << object->surfaces[surface].name << " has points "
                            << found->second << " and " << corner << " at one place";
                    }
                }
            }
        }
        FreeObject (object);
    }
    EXPECT_GT (seams, 0);
}

// Closed surfaces are welded: a triangle's edge that another triangle of the surface does not
// share, corner position for corner position, is a crack the background shows through. Only the
// real borders stay open: the tunnel's two ends, the pedestal's lower rim, the strips' outlines.
TEST (Production, ClosedSurfacesHaveNoCracks)
{
    ASSERT_EQ (chdir (kProduction.c_str ()), 0);
    char message[512];
    ASSERT_TRUE (TryOpenArchive ("demo.dat", message, sizeof message)) << message;
    const struct {
        const char* object;
        const char* surface;
        int openEdges;
    } cases[] = {
        {"Demo/Obj/Tunnel.lwo", "Hull", 2 * 20},
        {"Demo/Obj/Tunnel.lwo", "Ring", 0},
        {"Demo/Obj/Tunnel.lwo", "Strip", 2 * (2 * 170 + 2)},
        {"Demo/Obj/Knot.lwo", "Knot", 0},
        {"Demo/Obj/Pedestal.lwo", "Stone", 32},
    };
    for (const auto& c : cases) {
        QuarnSimpleTriangleObject* object = nullptr;
        QuarnError error {};
        ASSERT_TRUE (ReadObject (c.object, &object, &error)) << error.message;
        int surface = -1;
        for (int i = 0; i < object->surfaceCount; ++i)
            if (std::strcmp (object->surfaces[i].name, c.surface) == 0)
                surface = i;
        ASSERT_GE (surface, 0) << c.object << ": no surface " << c.surface;
        // Edges by the positions of their ends, the smaller end first.
        using Corner = std::array<float, 3>;
        std::map<std::pair<Corner, Corner>, int> edges;
        for (int t = 0; t < object->triangleCount; ++t) {
            const QuarnSimpleTriangle& triangle = object->triangles[t];
            if (triangle.surface != surface)
                continue;
            for (int k = 0; k < 3; ++k) {
                const QuarnSimplePoint& a = object->points[triangle.vertex[k]];
                const QuarnSimplePoint& b = object->points[triangle.vertex[(k + 1) % 3]];
                const Corner pa {a.position[0], a.position[1], a.position[2]};
                const Corner pb {b.position[0], b.position[1], b.position[2]};
                ++edges[std::minmax (pa, pb)];
            }
        }
        int open = 0;
        for (const auto& [edge, uses] : edges)
            open += uses == 1 ? 1 : 0;
        EXPECT_EQ (open, c.openEdges) << c.object << " " << c.surface;
        FreeObject (object);
    }
}

// The NV glow programs do what the built-in ARB ones do: the same kernel, the first pass along x
// with steps of 0.001, the second along y with steps of 0.004 and the named parameters it must read.
TEST (Production, GlowProgramTextsCarryTheBuiltInKernel)
{
    const std::vector<uint8_t> h = ReadBytes (kProduction / "data" / "Demo" / "glow_h.fp");
    const std::vector<uint8_t> v = ReadBytes (kProduction / "data" / "Demo" / "glow_v.fp");
    const std::string first (h.begin (), h.end ()), second (v.begin (), v.end ());
    for (const std::string* text : {&first, &second}) {
        EXPECT_EQ (text->rfind ("!!FP1.0\n", 0), 0u);
        EXPECT_NE (text->find ("DEFINE gg  = {0, 0, 0, 0.22};"), std::string::npos);
        EXPECT_NE (text->find ("DEFINE g05 = {0, 0, 0, 0.01};"), std::string::npos);
        EXPECT_NE (text->find ("MADR\tR0, R24, g05, R0;"), std::string::npos);
        EXPECT_EQ (text->substr (text->size () - 4), "END\n");
    }
    EXPECT_NE (first.find ("DEFINE off11 = {-0.006, 0.0, 0, 0};"), std::string::npos);
    EXPECT_NE (second.find ("DEFINE off11 = {0.0, -0.024, 0, 0};"), std::string::npos);
    for (const char* name : {"glow_color", "t1", "t2", "t3"})
        EXPECT_NE (second.find (std::string ("DECLARE ") + name + ";"), std::string::npos) << name;
    EXPECT_NE (second.find ("MADR_SAT R26, glow_color, R0.w, R26;"), std::string::npos);
}

// The film played headless at a moment of every shot: each frame is a picture (not one flat
// colour), and loading and drawing raise no warning. The frames are kept as PNG files in
// build/production/frames/ for a person to look at.
TEST (Production, EveryShotOfTheFilmShowsAPicture)
{
    char error[256] = "";
    ASSERT_TRUE (PlatformInit (true, error, sizeof error)) << error;
    ASSERT_EQ (chdir (kProduction.c_str ()), 0);
    static QuarnShell shell {};
    shell.headless = true;
    shell.rateClock = -1;
    QuarnRenderBuffer* state = TestEngineRecord ();
    StartShell (&shell, state);
    char message[512];
    ASSERT_TRUE (TryOpenArchive ("demo.dat", message, sizeof message)) << message;
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    ReadScriptInit ("Demo/Skrypt.txt", state, MustSucceed ());
    DetectOnTemporaryWindow (&shell, state);
    state->geometry.renderWidth = 640;
    state->geometry.renderHeight = 480;
    state->geometry.screenWidth = 640;
    state->geometry.screenHeight = 480;
    const int warningsBefore = WarningCount ();
    CreateDemoWindow (&shell, state);
    if (state->meshes.objectDataCount == 0)
        GTEST_SKIP () << "the scene loader prepares no objects yet: there is nothing to look at";

    // Nested shots: the wide seabed shot resumes after its close-up at the local time it would
    // have had; the release points stand after the shots they free.
    std::string timeline;
    for (const TimelineEntry* e = state->schedule.timelineFirst; e != nullptr; e = e->next)
        timeline += std::to_string (e->time) + " " + std::to_string (e->offset) + " " +
                    (e->camera != nullptr ? e->camera->name : "-") + "\n";
    EXPECT_NE (timeline.find ("13000 5000 SeabedClose\n17000 9000 SeabedWide\n"), std::string::npos) << timeline;
    EXPECT_NE (timeline.find ("80000 0 -\n"), std::string::npos) << timeline;
    std::vector<int> releases;
    for (const ReleasePoint* p = state->schedule.releaseFirst; p != nullptr; p = p->next)
        releases.push_back (p->time);
    EXPECT_EQ (releases, (std::vector<int> {23000, 51000, 65000}));

    fs::create_directories ("frames");
    const struct {
        int time;
        const char* shot;
    } shots[] = {{3000, "title"},  {10000, "seabed-wide"}, {15000, "seabed-close"}, {27000, "tunnel"},
                 {40000, "cliff"}, {55500, "leap-rise"},   {58000, "leap-fall"},     {70000, "credits"}};
    std::vector<uint8_t> pixels (640 * 480 * 4);
    for (const auto& shot : shots) {
        const QuarnRect view = PictureViewport (&state->geometry);
        glViewport (view.x, view.y, view.width, view.height);
        RenderDemoFrame (shot.time, state);
        glFinish ();
        const std::string path = std::string ("frames/") + std::to_string (shot.time) + "-" + shot.shot + ".png";
        EXPECT_TRUE (SaveFramePNG (path.c_str (), view.x, view.y, view.width, view.height));
        ReadFramePixels (view.x, view.y, view.width, view.height, pixels.data ());
        double sum = 0, squares = 0;
        const size_t n = size_t (view.width) * size_t (view.height);
        for (size_t i = 0; i < n; ++i) {
            const double luma = 0.3 * pixels[4 * i] + 0.59 * pixels[4 * i + 1] + 0.11 * pixels[4 * i + 2];
            sum += luma;
            squares += luma * luma;
        }
        const double mean = sum / double (n), deviation = std::sqrt (squares / double (n) - mean * mean);
        EXPECT_GT (mean, 12.0) << shot.shot << ": too dark";
        EXPECT_GT (deviation, 8.0) << shot.shot << ": one flat colour";
    }
    EXPECT_EQ (WarningCount (), warningsBefore);
}

}  // namespace
