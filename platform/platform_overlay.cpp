// The overlay over the demo window's picture: lines of text in a translucent box, drawn with
// Dear ImGui's fixed-function OpenGL backend into the back buffer before the swap.
#include <SDL_opengl.h>
#include <imgui_impl_opengl2.h>
#include <imgui.h>

#include "platform/platform_internal.h"

namespace {

constexpr float kMargin = 8.0f;           // pixels between the picture's corner and the box
constexpr float kBackgroundAlpha = 0.55f;

// One overlay for the one demo window, made on first use and kept for the run like the engine's GL
// objects; lastDrawMs is its ImGui frame clock.
ImGuiContext* overlay = nullptr;
double lastDrawMs = 0.0;

void CreateOverlay ()
{
    ImGuiContext* previous = ImGui::GetCurrentContext ();
    overlay = ImGui::CreateContext ();
    ImGui::SetCurrentContext (overlay);
    ImGuiIO& io = ImGui::GetIO ();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The overlay takes no input and leaves the cursor alone (hidden in full screen).
    io.ConfigFlags |= ImGuiConfigFlags_NoMouse | ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsDark ();
    ImGui_ImplOpenGL2_Init ();
    ImGui::SetCurrentContext (previous);
}

}  // namespace

void PlatformDrawOverlay (PlatformWindow* window, const char* const* lines, int count, int x, int y, int width,
                          int height)
{
    if (window == nullptr || window->sdl == nullptr)
        return;
    if (overlay == nullptr)
        CreateOverlay ();
    ImGuiContext* previous = ImGui::GetCurrentContext ();
    ImGui::SetCurrentContext (overlay);
    ImGuiIO& io = ImGui::GetIO ();
    int pixelsWide = 0, pixelsHigh = 0, pointsWide = 0, pointsHigh = 0;
    SDL_GL_GetDrawableSize (window->sdl, &pixelsWide, &pixelsHigh);
    SDL_GetWindowSize (window->sdl, &pointsWide, &pointsHigh);
    // Drawn in drawable pixels; on a HiDPI display the text grows with the pixel density.
    io.DisplaySize = ImVec2 (float (pixelsWide), float (pixelsHigh));
    io.DisplayFramebufferScale = ImVec2 (1.0f, 1.0f);
    io.FontGlobalScale = pointsWide > 0 && pixelsWide > pointsWide ? float (pixelsWide) / float (pointsWide) : 1.0f;
    const double now = double (SDL_GetPerformanceCounter ()) * 1000.0 / double (SDL_GetPerformanceFrequency ());
    io.DeltaTime = lastDrawMs > 0.0 && now > lastDrawMs ? float ((now - lastDrawMs) * 0.001) : 1.0f / 60.0f;
    lastDrawMs = now;

    ImGui_ImplOpenGL2_NewFrame ();
    ImGui::NewFrame ();
    // The rectangle's top left, in ImGui's top-down pixels.
    const float top = float (pixelsHigh - (y + height));
    ImGui::SetNextWindowPos (ImVec2 (float (x) + kMargin, top + kMargin));
    ImGui::SetNextWindowBgAlpha (kBackgroundAlpha);
    ImGui::Begin ("##overlay", nullptr,
                  ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_AlwaysAutoResize |
                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                      ImGuiWindowFlags_NoNav);
    for (int i = 0; i < count; ++i)
        ImGui::TextUnformatted (lines[i]);
    ImGui::End ();
    ImGui::Render ();

    // The backend keeps and restores the fixed-function state it touches; the programs a scene
    // pass may have left enabled would shade its quads, so they are off for the draw.
    glPushAttrib (GL_ENABLE_BIT);
    glDisable (GL_VERTEX_PROGRAM_ARB);
    glDisable (GL_FRAGMENT_PROGRAM_ARB);
    ImGui_ImplOpenGL2_RenderDrawData (ImGui::GetDrawData ());
    glPopAttrib ();
    ImGui::SetCurrentContext (previous);
}
