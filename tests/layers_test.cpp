// The include direction of the layers: the checkout passes the check, and a tree with one include
// running the wrong way, or SDL / Dear ImGui outside the platform layer, fails it with the file named.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

// Runs the layer-check script through bash, once on the checkout and then on small trees built in
// the temp folder, each holding one file with one include. The result is read from the exit status
// and the printed report: 0 and no output for the checkout, 0 for an allowed include, 1 and the
// expected text for a forbidden one.
const std::string kScript = std::string (QUARN_SOURCE_DIR) + "/scripts/check-layers.sh";

TEST (LayersTest, TheCheckoutIncludesOnlyDownward)
{
    const CommandRun run = RunCommand ("bash " + kScript);
    EXPECT_EQ (run.status, 0) << run.out;
    // A stray line of output fails the test even when the status is 0.
    EXPECT_EQ (run.out, "");
}

TEST (LayersTest, AWrongWayIncludeFailsTheCheck)
{
    // The process id keeps test processes running at the same time out of each other's tree.
    const fs::path root = fs::temp_directory_path () / ("quarn-layers-test-" + std::to_string (getpid ()));
    const struct {
        const char* file;
        const char* line;
        bool passes;
        const char* message;              // part of the report when the check fails
    } cases[] = {
        {"render/shadow.cpp", "#include \"shaders/vertex_program.h\"", true, ""},
        {"render/shadow.cpp", "#include \"render/matrix.h\"", true, ""},
        {"shell/window.cpp", "#include \"core/timeline.h\"", true, ""},
        {"tests/some_test.cpp", "#include \"shell/window.h\"", true, ""},
        {"tools/quarn-tool/main.cpp", "#include \"shell/options.h\"", true, ""},
        {"render/shadow.cpp", "#include \"core/render_buffer.h\"", false,
         "render/shadow.cpp:2: render/ must not include core/"},
        {"base/archive.cpp", "  #  include \"assets/image.h\"", false, "base/ must not include assets/"},
        {"shaders/vertex_program.h", "#include \"render/render_state.h\"", false, "shaders/ must not include render/"},
        {"core/timeline.cpp", "#include \"shell/options.h\"", false, "core/ must not include shell/"},
        {"shell/window.cpp", "#include \"tools/writers/scene_writer.h\"", false, "shell/ must not include tools/"},
        {"core/timeline.cpp", "#include <SDL2/SDL.h>", false, "SDL and Dear ImGui belong to platform/ only"},
        {"shell/settings_dialog.cpp", "#include <imgui.h>", false, "SDL and Dear ImGui belong to platform/ only"},
        {"platform/platform_window.cpp", "#include <SDL2/SDL.h>", true, ""},
    };
    for (const auto& c : cases) {
        // Without this, the file of an earlier failing case would stay in the tree and fail the
        // allowed include in the last row.
        fs::remove_all (root);
        const fs::path file = root / c.file;
        fs::create_directories (file.parent_path ());
        std::ofstream (file) << "// a file of the layer\n" << c.line << "\n";
        const CommandRun run = RunCommand ("bash " + kScript + " " + root.string ());
        if (c.passes) {
            EXPECT_EQ (run.status, 0) << c.file << ": " << c.line << "\n" << run.out;
        } else {
            // Exactly 1, because bash itself exits with 127 when it cannot find the script, and
            // that must not pass for a reported include.
            EXPECT_EQ (run.status, 1) << c.file << ": " << c.line;
            EXPECT_NE (run.out.find (c.message), std::string::npos) << run.out;
        }
    }
    fs::remove_all (root);
}

}  // namespace
