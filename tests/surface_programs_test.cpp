// Programs for the surfaces of a loaded scene: what is read from the records, what is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "assets/scene.h"
#include "base/status.h"
#include "shaders/fragment_program.h"
#include "shaders/object_data.h"
#include "shaders/program_builder.h"
#include "shaders/surface_features.h"
#include "shaders/vertex_program.h"
#include "tests/gl_test_context.h"

namespace {

// One scene with one object of one surface, wired the way the loader leaves them.
struct SceneFixture {
    // The records below point at one another inside this struct, so a fixture must stay where it
    // was built: a copy's pointers would still lead to the first one's members.
    QuarnSurfaceData surface {};
    QuarnObjectData objectData {};
    QuarnSurfaceEntry entry {};
    QuarnObject object {};
    std::unique_ptr<QuarnScene> scene = std::make_unique<QuarnScene> ();

    // Each entry of layers becomes one layer's flags, and each entry of lights one light's type:
    // {0, 2} makes two lights, of types 0 and 2. Both lists must fit the records' arrays.
    SceneFixture (std::initializer_list<uint32_t> layers, std::initializer_list<int> lights)
    {
        std::strcpy (surface.name, "Moss");
        for (uint32_t flags : layers)
            surface.layerFlags[surface.layerCount++] = flags;
        // The surface's content hangs on objectData, while the entry that receives the programs
        // hangs on the object in the scene. The generators are given both, with index 0 for each.
        objectData.surfaces = &surface;
        objectData.surfaceCount = 1;
        std::strcpy (object.fileName, "Demo/rock.lwo");
        object.surfaces = &entry;
        object.surfaceCount = 1;
        scene->objects = &object;
        scene->objectCount = 1;
        for (int type : lights)
            scene->lights[scene->lightCount++].type = type;
    }
};

class SurfaceProgramsTest : public testing::Test {
protected:
    static void SetUpTestSuite ()
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        UseGLTestContext ();
    }
};

// Sets the records by hand and reads back what GatherProgramFeatures makes of them. The last
// argument picks the fragment dialect, and the rest comes from the scene, the object and the
// surface.
TEST_F (SurfaceProgramsTest, FeaturesComeFromTheSceneObjectAndSurface)
{
    SceneFixture fixture ({MULTIPLY_BLEND | UV_MAPPED, NORMAL_MAP | UV_MAPPED}, {0, 2});
    fixture.surface.specular = 0.5f;
    fixture.surface.glow = 0.001f;            // at the threshold: no glow
    // Counted from 1, so 2 means the second layer, whose flags are at layerFlags[1].
    fixture.surface.normalMapLayer = 2;
    fixture.scene->description.fogType = 1;
    fixture.scene->description.shadows = 1;
    fixture.scene->description.shadowStyle = 2;
    fixture.object.boneCount = 2;              // bones without weight maps: drawn rigid

    QuarnProgramFeatures f = GatherProgramFeatures (fixture.scene.get (), &fixture.objectData, 0, 0, false);
    EXPECT_EQ (f.skinned, 0);
    EXPECT_EQ (f.fog, 1);
    EXPECT_EQ (f.shadows, 1);
    EXPECT_EQ (f.shadowStyle, 2);
    EXPECT_EQ (f.specular, 1);
    EXPECT_EQ (f.glow, 0);
    EXPECT_EQ (f.normalMapLayer, 2);
    EXPECT_EQ (f.nvFragment, 0);               // the ARB dialect, as asked
    EXPECT_EQ (f.lightCount, 2);
    EXPECT_EQ (f.lightTypes[1], 2);
    EXPECT_EQ (f.layerCount, 2);
    EXPECT_EQ (f.layerFlags[1], NORMAL_MAP | UV_MAPPED);

    // The bones are already there; adding a weight map is the one change that turns skinned from 0
    // to 1.
    fixture.objectData.weightMapCount = 1;
    EXPECT_EQ (GatherProgramFeatures (fixture.scene.get (), &fixture.objectData, 0, 0, false).skinned, 1);
    EXPECT_EQ (GatherProgramFeatures (fixture.scene.get (), &fixture.objectData, 0, 0, true).nvFragment, 1);
}

// The generators return nothing here; their result is the program name stored in the surface's
// entry, which the fixture starts at 0, meaning none.
TEST_F (SurfaceProgramsTest, GeneratedProgramsLandInTheSurfaceEntry)
{
    SceneFixture fixture ({MULTIPLY_BLEND | UV_MAPPED}, {1});
    GenerateVertexProgram (fixture.scene.get (), &fixture.objectData, 0, 0, false);
    GenerateFragmentProgram (fixture.scene.get (), &fixture.objectData, 0, 0, false);
    EXPECT_NE (fixture.entry.vertexProgram, 0u);
    EXPECT_NE (fixture.entry.fragmentProgram, 0u);
    // Equal names would mean that one program had taken the other's place.
    EXPECT_NE (fixture.entry.vertexProgram, fixture.entry.fragmentProgram);
}

// A refusal shows up later, not at the call: the generator leaves the entry at 0, and
// CheckProgramBuilder then returns false and fills in the message. The second half shows that the
// next refusal is reported with its own text, not the first one's.
TEST_F (SurfaceProgramsTest, ContentTheProgramsCannotTakeNamesObjectAndSurface)
{
    QuarnError error {};
    // Two caustics layers in one surface; the message counts them from 1, as layers 1 and 2.
    SceneFixture fixture ({CAUSTICS | MULTIPLY_BLEND, CAUSTICS | ADD_BLEND}, {});
    GenerateVertexProgram (fixture.scene.get (), &fixture.objectData, 0, 0, false);
    EXPECT_FALSE (CheckProgramBuilder (&error));
    EXPECT_STREQ (error.message, "Cannot write the vertex program of object Demo/rock.lwo, surface \"Moss\": layers 1 "
                                 "and 2 are both caustics (SPEC) layers; a surface takes one");
    EXPECT_EQ (fixture.entry.vertexProgram, 0u);
    // The specular level stays at the fixture's 0, below the 0.001 that a height layer needs.
    SceneFixture flat ({MULTIPLY_BLEND | UV_MAPPED, HEIGHT_MAP | MULTIPLY_BLEND}, {});
    GenerateFragmentProgram (flat.scene.get (), &flat.objectData, 0, 0, false);
    EXPECT_FALSE (CheckProgramBuilder (&error));
    EXPECT_STREQ (error.message, "Cannot write the fragment program of object Demo/rock.lwo, surface \"Moss\": layer 2 "
                                 "is a height (DIFF) layer but the surface has no specular level above 0.001");
    EXPECT_EQ (flat.entry.fragmentProgram, 0u);
}

}  // namespace
