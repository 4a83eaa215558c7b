// quarn-tool programs: the vertex and fragment programs the player writes for each surface of a scene.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/scene.h"
#include "base/status.h"
#include "core/render_buffer.h"
#include "core/scene_looks.h"
#include "core/scene_presets.h"
#include "platform/platform.h"
#include "render/object_prepare.h"
#include "shaders/fragment_program.h"
#include "shaders/object_data.h"
#include "shaders/program_builder.h"
#include "shaders/program_features.h"
#include "shaders/program_rules.h"
#include "shaders/surface_features.h"
#include "shaders/vertex_program.h"
#include "shell/capabilities.h"
#include "shell/demo_load.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_engine.h"
#include "tools/quarn-tool/tool_input.h"

namespace {

// Turns a scene into a text listing of the shader programs its surfaces need. ToolPrograms parses
// the arguments, starts the engine, applies the preset, reads the scene and walks its objects and
// surfaces in order. A surface's features are gathered and printed, then checked against the
// limits, and only a surface that passes has its program texts built. PrintProgram keeps one list
// per program kind and replaces a repeat with a pointer to the first surface. Load and builder
// errors go to FatalStatus, while surfaces that fail the check are counted and decide the exit
// status.
const char kUsage[] =
    "usage: quarn-tool programs FILE [--nv]\n"
    "Loads the scene in FILE (demo.dat:NAME, or an .lws file on disk: inside an unpacked production,\n"
    "FOLDER/Demo/x.lws, its objects and images are found there) with its preset, as the player\n"
    "does, and prints for every surface of every object\n"
    "its program features, both program keys and the text of both programs. A program already printed\n"
    "for an earlier surface is named instead ('same as object.N.surface.M'). --nv writes the fragment\n"
    "programs in the NV dialect, whatever the driver offers.\n"
    "A surface the programs cannot take gets a 'fault' line instead of its programs, and the tool\n"
    "then exits with status 1.\n";

// The first surface that printed each program text, so later ones only point at it.
struct PrintedProgram {
    // Stands in for the program text: two surfaces share a program when their signatures compare
    // equal, and the texts themselves are not compared.
    QuarnProgramFeatures signature;
    int object;
    int surface;
};

// A linear search that returns null for a new signature. The pointer leads into the vector, so it
// must be used before the next push_back, as PrintProgram does.
const PrintedProgram* Printed (const std::vector<PrintedProgram>& printed, const QuarnProgramFeatures& signature)
{
    for (const PrintedProgram& p : printed)
        if (p.signature == signature)
            return &p;
    return nullptr;
}

void PrintProgram (const char* kind, const std::string& text, const QuarnProgramFeatures& signature,
                   std::vector<PrintedProgram>& printed, int object, int surface)
{
    if (const PrintedProgram* earlier = Printed (printed, signature)) {
        std::printf ("%s-program same as object.%d.surface.%d\n", kind, earlier->object, earlier->surface);
        return;
    }
    // Added only after the search found nothing, so a signature stands in the list once and later
    // surfaces are pointed at the first one.
    printed.push_back ({signature, object, surface});
    std::printf ("%s-program\n%s", kind, text.c_str ());
}

const char* LightType (int type)
{
    switch (type) {
    case 0: return "distant";
    case 1: return "point";
    case 2: return "spot";
    default: return "other";
    }
}

// Prints one layer as one word: the separator is a space before the first name and "|" after it,
// so MULTIPLY_BLEND with NORMAL_MAP gives " MULTIPLY_BLEND|NORMAL_MAP".
void PrintLayerFlags (uint32_t flags)
{
    struct Name {
        uint32_t bit;
        const char* name;
    };
    static const Name kNames[] = {
        {MULTIPLY_BLEND, "MULTIPLY_BLEND"}, {ADD_BLEND, "ADD_BLEND"},       {DIFFERENCE_BLEND, "DIFFERENCE_BLEND"},
        {NORMAL_MAP, "NORMAL_MAP"},         {LUMINOSITY, "LUMINOSITY"},     {REFLECTION, "REFLECTION"},
        {CAUSTICS, "CAUSTICS"},             {TRANSPARENCY, "TRANSPARENCY"}, {TRANSLUCENCY, "TRANSLUCENCY"},
        {SPECULAR_MAP, "SPECULAR_MAP"},     {GLOSS_MAP, "GLOSS_MAP"},       {UV_MAPPED, "UV_MAPPED"},
        {HEIGHT_MAP, "HEIGHT_MAP"},
    };
    const char* separator = " ";
    for (const Name& n : kNames) {
        if (flags & n.bit) {
            std::printf ("%s%s", separator, n.name);
            separator = "|";
        }
    }
    // A layer without flags still prints a word, which keeps its place among the others on the
    // line.
    if (flags == 0)
        std::printf (" none");
}

void PrintFeatures (const QuarnProgramFeatures& f)
{
    std::printf ("features skinned %d fog %d shadows %d shadow-style %d specular %d glow %d normal-map-layer %d "
                 "radiance-transfer %d dialect %s\n",
                 f.skinned, f.fog, f.shadows, f.shadowStyle, f.specular, f.glow, f.normalMapLayer, f.radianceTransfer,
                 f.nvFragment ? "nv" : "arb");
    // The count comes before the list; two lights of types 0 and 2 print "lights 2 distant spot".
    std::printf ("lights %d", f.lightCount);
    for (int i = 0; i < f.lightCount; ++i)
        std::printf (" %s", LightType (f.lightTypes[i]));
    std::printf ("\nlayers %d", f.layerCount);
    for (int j = 0; j < f.layerCount; ++j)
        PrintLayerFlags (f.layerFlags[j]);
    std::printf ("\n");
}

}  // namespace

int ToolPrograms (int argc, char** argv)
{
    const char* file = nullptr;
    bool nv = false;
    for (int i = 1; i < argc; ++i) {
        // Help wins as soon as it is met, even after a file name, and ends with status 0 on
        // stdout; usage errors go to stderr with status 2.
        if (IsHelp (argv[i])) {
            std::fputs (kUsage, stdout);
            return 0;
        }
        if (std::strcmp (argv[i], "--nv") == 0)
            nv = true;
        else if (file == nullptr)
            file = argv[i];
        else {
            std::fputs (kUsage, stderr);
            return 2;
        }
    }
    if (file == nullptr) {
        std::fputs (kUsage, stderr);
        return 2;
    }

    const std::string name = OpenToolScene (file);
    static QuarnRenderBuffer engine {};  // the command's one engine record, as the player's
    QuarnRenderBuffer* state = &engine;
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    if (!StartToolEngine (state, "programs"))
        return 1;
    auto scene = std::make_unique<QuarnScene> ();
    QuarnError error {};
    // The looks are read first and the preset goes into the scene's description before
    // ReadSceneFile runs on the same scene; the || skips the preset when the looks fail.
    if (!ReadSceneLooks (&error) || !ApplyScenePreset (&scene->description, name.c_str (), &error))
        FatalStatus (error);
    // Programs are written below, surface by surface.
    if (!ReadSceneFile (scene.get (), name.c_str (), &error))
        FatalStatus (error);

    const QuarnProgramLimits limits = ReadProgramLimits ();
    int faults = 0;
    std::vector<PrintedProgram> printedVertex, printedFragment;
    for (int o = 0; o < scene->objectCount; ++o) {
        const QuarnObject& object = scene->objects[o];
        // A skipped null object keeps its number, so object.N in the listing is the index in the
        // scene's object array.
        if (object.isNull)
            continue;
        std::printf ("object %d %s\n", o, object.fileName);
        // Objects the loader left unprepared are prepared here, as the player prepares them.
        if (ObjectDataOf (&state->meshes, object) == nullptr && !PrepareObject (state, scene.get (), &scene->objects[o], &error))
            FatalStatus (error);
        // Looked up again because the first lookup may have returned null and PrepareObject has
        // run since.
        const QuarnObjectData* data = ObjectDataOf (&state->meshes, object);
        for (int s = 0; s < object.surfaceCount; ++s) {
            QuarnProgramFeatures f = GatherProgramFeatures (scene.get (), data, o, s, UseNVFragmentPrograms (state->capabilities));
            if (!CheckProgramBuilder (&error))
                FatalStatus (error);
            // Set before the features, keys, check and texts are used, so all of them agree on the
            // dialect. Without --nv the gathered value stays.
            if (nv)
                f.nvFragment = 1;
            std::printf ("surface %d \"%s\"\n", s, data->surfaces[s].name);
            PrintFeatures (f);
            std::printf ("vertex-key 0x%08X\nfragment-key 0x%08X\n", VertexProgramKey (f), FragmentProgramKey (f));
            char fault[256];
            // Features and keys are already printed here, so a surface that fails still shows what
            // was asked of it; the loop then goes on with the next surface.
            if (!CheckProgramFeatures (f, limits, fault, sizeof fault)) {
                std::printf ("fault %s\n", fault);
                ++faults;
                continue;
            }
            const std::string vertexText = VertexProgramText (f);
            const std::string fragmentText = FragmentProgramText (f);
            // The text functions return strings, not a status, so a builder error is picked up
            // here, before either text is printed or recorded.
            if (!CheckProgramBuilder (&error))
                FatalStatus (error);
            PrintProgram ("vertex", vertexText, VertexProgramSignature (f), printedVertex, o, s);
            PrintProgram ("fragment", fragmentText, FragmentProgramSignature (f), printedFragment, o, s);
        }
    }
    ReleaseSceneObjects (scene.get ());
    ReleaseScenePreset (&scene->description);
    ReleaseRenderState (state);
    // The listing is complete even with faults; only the exit status and this closing line on
    // stderr tell of them.
    if (faults > 0) {
        std::fprintf (stderr, "quarn-tool programs: %s: %d surface%s the programs cannot take\n", name.c_str (), faults,
                      faults == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
