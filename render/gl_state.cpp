// The GL state module: overlays, the textured quad, and the surface state as a difference.
#include "render/gl_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "base/gl_extensions.h"

namespace {

// The debugging switch: one for the process, so that a developer can turn every difference off
// from anywhere (QUARN_GL_STATE=all, a test, a debugger) without reaching into the passes that track.
bool ForcedFromTheEnvironment ()
{
    const char* setting = std::getenv ("QUARN_GL_STATE");
    return setting != nullptr && std::strcmp (setting, "all") == 0;
}

// Read once while the process starts, so a later change of the variable has no effect; from then
// on only SetGLStateForceAll moves the switch. Any value other than exactly "all" leaves it off.
bool forceAll = ForcedFromTheEnvironment ();

bool SameSampling (const QuarnLayerSampling& a, const QuarnLayerSampling& b)
{
    return a.wrapS == b.wrapS && a.wrapT == b.wrapT && a.minFilter == b.minFilter && a.magFilter == b.magFilter;
}

// Enabling, binding and sampling calls all act on the active unit, so the functions below come
// through here before they make any.
void UseUnit (QuarnGLState* current, int unit)
{
    if (forceAll || current->activeUnit != unit) {
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB + unit);
        current->activeUnit = unit;
    }
}

// The bound texture of the active unit samples as given: a wrap of 0 keeps the texture's own.
void ApplySampling (const QuarnLayerSampling& sampling, int anisotropy)
{
    if (sampling.wrapS != 0)
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampling.wrapS);
    if (sampling.wrapT != 0)
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampling.wrapT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling.minFilter);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling.magFilter);
    // An anisotropy of 0 leaves the texture's own setting alone.
    if (anisotropy != 0)
        glTexParameterf (GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float> (anisotropy));
}

}  // namespace

// ---- Overlays -----------------------------------------------------------------------------------

void BeginOverlay (QuarnOverlay* overlay, QuarnOverlaySquare square, uint32_t attributes, uint32_t programTarget)
{
    // The caller's program is read before the overlay can bind its own, so that EndOverlay can put
    // it back. With a target of 0 nothing is read here and nothing is rebound there.
    overlay->programTarget = programTarget;
    overlay->program = 0;
    if (programTarget == GL_FRAGMENT_PROGRAM_NV) {
        GLint bound = 0;
        glGetIntegerv (GL_FRAGMENT_PROGRAM_BINDING_NV, &bound);
        overlay->program = uint32_t (bound);
    } else if (programTarget != 0) {
        GLint bound = 0;
        glExt.glGetProgramivARB (programTarget, GL_PROGRAM_BINDING_ARB, &bound);
        overlay->program = uint32_t (bound);
    }
    // GL_TRANSFORM_BIT saves the matrix mode, which the lines below change, even when the caller
    // asks for no attributes at all.
    glPushAttrib (attributes | GL_TRANSFORM_BIT);
    const double low = square == kUnitSquare ? 0.0 : -1.0;
    glMatrixMode (GL_PROJECTION);
    glPushMatrix ();
    glLoadIdentity ();
    // The quads are drawn at z = 0, halfway between the near and far planes.
    glOrtho (low, 1.0, low, 1.0, -1.0, 1.0);
    glMatrixMode (GL_MODELVIEW);
    glPushMatrix ();
    glLoadIdentity ();
}

void EndOverlay (const QuarnOverlay& overlay)
{
    // Each stack is named before its pop, so the overlay may leave either matrix mode set. The
    // attributes come last because they bring back the caller's matrix mode.
    glMatrixMode (GL_PROJECTION);
    glPopMatrix ();
    glMatrixMode (GL_MODELVIEW);
    glPopMatrix ();
    glPopAttrib ();
    if (overlay.programTarget != 0)
        BindFragmentProgram (overlay.programTarget, overlay.program);
}

void BindFragmentProgram (uint32_t target, uint32_t program)
{
    if (target == GL_FRAGMENT_PROGRAM_NV)
        glExt.glBindProgramNV (target, program);
    else
        glExt.glBindProgramARB (target, program);
}

// ---- Quads --------------------------------------------------------------------------------------

void DrawTexturedQuad (const float (&uv)[4][2], const float (&xy)[4][2])
{
    glBegin (GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        // The coordinate goes first: glVertex2f emits the vertex with whatever coordinate is
        // current.
        glTexCoord2f (uv[i][0], uv[i][1]);
        glVertex2f (xy[i][0], xy[i][1]);
    }
    glEnd ();
}

void DrawUntexturedQuad (const float (&xy)[4][2])
{
    glBegin (GL_QUADS);
    for (int i = 0; i < 4; ++i)
        glVertex2f (xy[i][0], xy[i][1]);
    glEnd ();
}

// ---- Surface state ------------------------------------------------------------------------------

void BeginSurfaceStates (QuarnGLState* current, int units, int anisotropy)
{
    // The zeroed record claims that blending is off, depth writes are on and every unit is
    // disabled. GL must really be in that state here, or later differences are taken from a wrong
    // start.
    std::memset (current, 0, sizeof *current);
    // No unit has number -1, so the first UseUnit always reaches GL; the shininess of -1 works the
    // same way, as GL accepts only 0 to 128.
    current->activeUnit = -1;
    current->units = units < kMaxStateUnits ? units : kMaxStateUnits;
    current->anisotropy = anisotropy;
    current->shininess = -1;
}

void ApplyStateBits (QuarnGLState* current, uint32_t bits)
{
    const uint32_t changed = forceAll ? ~0u : bits ^ current->bits;
    if (changed == 0)
        return;
    constexpr uint32_t kBlending = kStateBlendAlpha | kStateBlendAdd;
    // Either blend bit changing sets the function again: going from alpha alone to alpha and
    // additive changes one bit, yet the destination factor must become GL_ONE. The separate alpha
    // factors, GL_ZERO and GL_ONE, keep the target's alpha as it was.
    if (changed & kBlending) {
        if (bits & kBlending) {
            glEnable (GL_BLEND);
            // Additive wins where a surface has both kinds of layer: its function is set last.
            glExt.glBlendFuncSeparateEXT (GL_SRC_ALPHA, (bits & kStateBlendAdd) ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA,
                                          GL_ZERO, GL_ONE);
        } else {
            glDisable (GL_BLEND);
        }
    }
    if (changed & kStateNoDepthWrite)
        glDepthMask ((bits & kStateNoDepthWrite) ? GL_FALSE : GL_TRUE);
    current->bits = bits;
}

void ApplyMaterial (QuarnGLState* current, const QuarnSurfaceState& surface)
{
    if (forceAll || std::memcmp (current->diffuse, surface.diffuse, sizeof surface.diffuse) != 0) {
        glMaterialfv (GL_FRONT, GL_DIFFUSE, surface.diffuse);
        std::memcpy (current->diffuse, surface.diffuse, sizeof surface.diffuse);
    }
    if (forceAll || std::memcmp (current->specular, surface.specular, sizeof surface.specular) != 0) {
        glMaterialfv (GL_FRONT, GL_SPECULAR, surface.specular);
        std::memcpy (current->specular, surface.specular, sizeof surface.specular);
    }
    if (forceAll || current->shininess != surface.shininess) {
        glMateriali (GL_FRONT, GL_SHININESS, surface.shininess);
        current->shininess = surface.shininess;
    }
}

void BindUnitTexture (QuarnGLState* current, int unit, uint32_t texture, const QuarnLayerSampling* sampling)
{
    const uint32_t bit = 1u << unit;
    // Texture 0 is bound every time, since a 0 in the record may just mean that nothing has been
    // bound yet.
    const bool bind = forceAll || current->textures[unit] != texture || texture == 0;
    // Sampling belongs to the texture object, not the unit, so it is remembered per texture.
    // Textures whose names differ by kSamplingMemory share a slot and evict each other, which
    // costs only repeated calls because the name is compared too. Parameters set elsewhere during
    // the pass go unnoticed.
    auto& memory = current->applied[texture % kSamplingMemory];
    const bool sample = sampling != nullptr &&
                        (forceAll || texture == 0 || memory.texture != texture || !SameSampling (memory.sampling, *sampling));
    if (!bind && !sample && (current->enabledUnits & bit) != 0)
        return;
    UseUnit (current, unit);
    if (forceAll || (current->enabledUnits & bit) == 0) {
        glEnable (GL_TEXTURE_2D);
        current->enabledUnits |= bit;
    }
    // Binding precedes sampling because glTexParameter changes whichever texture the active unit
    // has bound.
    if (bind) {
        glBindTexture (GL_TEXTURE_2D, texture);
        current->textures[unit] = texture;
    }
    if (sample) {
        ApplySampling (*sampling, current->anisotropy);
        if (texture != 0) {
            memory.texture = texture;
            memory.sampling = *sampling;
        }
    }
}

void DisableUnitsBut (QuarnGLState* current, uint32_t keep)
{
    // With 4 units and keep 0001, forcing disables 1110 whatever the record says; otherwise, with
    // 0111 enabled, only 0110 is disabled.
    const uint32_t off = forceAll ? ~keep & ((1u << current->units) - 1) : current->enabledUnits & ~keep;
    for (int unit = 0; unit < kMaxStateUnits; ++unit)
        if (off & (1u << unit)) {
            UseUnit (current, unit);
            glDisable (GL_TEXTURE_2D);
        }
    // The texture records stay, so a unit used again with the same texture needs only its enable.
    current->enabledUnits &= keep;
}

void EndSurfaceStates (QuarnGLState* current)
{
    // This returns GL to the state BeginSurfaceStates assumes, though material and texture
    // bindings stay as last set. Unit 0 is selected last because disabling units moves the active
    // one.
    ApplyStateBits (current, 0);
    DisableUnitsBut (current, 0);
    UseUnit (current, 0);
}

void SetGLStateForceAll (bool on)
{
    // The records are kept up to date while forcing is on, so the switch may be turned either way
    // in the middle of a pass.
    forceAll = on;
}
