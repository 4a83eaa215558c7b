// Item transforms: object and bone matrices from their envelopes, the parent and rest chains, the
// camera's view transform and the colour matrix of a grading chain.
#include "render/transforms.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/envelope.h"
#include "assets/scene.h"
#include "assets/scene_description.h"
#include "base/gl_extensions.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "shaders/object_data.h"
#include "shaders/program_slots.h"
#include "shaders/vertex_program.h"

namespace {

// Envelope channels of a motion block, in file order.
constexpr int kPositionX = 0;
// Three channels follow each base index: position at 0 to 2, heading, pitch and bank at 3 to 5,
// scale at 6 to 8.
constexpr int kHeading = 3;
constexpr int kScaleX = 6;

// Evaluates channels first .. first + 2 at t seconds, times factor.
void EvaluateTriple (const Envelope* motion, int first, float t, float factor, float out[3])
{
    // The caller's array must hold first + 3 envelopes. The factor turns radians to degrees for
    // angles and is 1 for positions and scales.
    for (int i = 0; i < 3; ++i)
        out[i] = EvaluateEnvelope (&motion[first + i], t) * factor;
}

// The matrix of an item from its nine motion channels; pivot is null for bones.
void LoadMotionMatrix (const Envelope* motion, const float* pivot, float t, float out[16])
{
    float position[3], angles[3], scale[3];
    EvaluateTriple (motion, kPositionX, t, 1.0f, position);
    EvaluateTriple (motion, kHeading, t, kRadiansToDegrees, angles);
    EvaluateTriple (motion, kScaleX, t, 1.0f, scale);
    LoadItemMatrix (position, angles, pivot, scale);
    // OpenGL serves as the matrix calculator here: LoadItemMatrix replaces the current matrix and
    // the result is read back from the model-view stack, so GL_MODELVIEW must be the matrix mode
    // and its top is lost.
    glGetFloatv (GL_MODELVIEW_MATRIX, out);
}

// Refreshes both matrices skinning needs: the bone's own matrix at t seconds, relative to its
// parent, and the inverse of its rest matrix.
void UpdateBone (QuarnBone* bone, float t)
{
    LoadMotionMatrix (bone->motion, nullptr, t, bone->transform);
    float rest[16];
    // The rest angles go in without the radian factor the motion channels get, so restDirection
    // has to hold degrees.
    LoadItemMatrix (bone->restPosition, bone->restDirection, nullptr, nullptr);
    glGetFloatv (GL_MODELVIEW_MATRIX, rest);
    MatrixInverse (bone->restInverse, rest);
}

}  // namespace

void ItemRotationAxes (float heading, float pitch, float xAxis[3], float zAxis[3])
{
    float r[16], turn[16];
    MatrixIdentity (r);
    // Rows 0 to 2 of r are read as the turned axes. The rows of a rotation by -heading are the
    // columns of the one by +heading, hence the negated angles: a heading of 90 degrees takes X to
    // (0, 0, -1).
    MatrixRotation (turn, r[4], r[5], r[6], -heading);
    MatrixMultiply (r, r, turn);
    for (int i = 0; i < 3; ++i)
        xAxis[i] = r[i];
    MatrixRotation (turn, xAxis[0], xAxis[1], xAxis[2], -pitch);
    // MatrixMultiply has to accept its output as one of its inputs; this file relies on that
    // throughout.
    MatrixMultiply (r, r, turn);
    for (int i = 0; i < 3; ++i)
        zAxis[i] = r[8 + i];
}

void LoadItemMatrix (const float position[3], const float angles[3], const float pivot[3], const float scale[3])
{
    float xAxis[3], zAxis[3];
    ItemRotationAxes (angles[0], angles[1], xAxis, zAxis);
    glLoadIdentity ();
    glTranslatef (position[0], position[1], position[2]);
    // The calls run bank, pitch, heading, yet the product is Ry(H) Rx(P) Rz(B), because pitch and
    // bank turn about axes already carried along by the earlier angles. Plain X and Z axes in this
    // order would reverse the rotation.
    glRotatef (angles[2], zAxis[0], zAxis[1], zAxis[2]);
    glRotatef (angles[1], xAxis[0], xAxis[1], xAxis[2]);
    glRotatef (angles[0], 0.0f, 1.0f, 0.0f);
    // OpenGL applies the last call to a point first, so the pivot is subtracted after scaling and
    // is measured in scaled units: with scale 2 and pivot 1, x = 3 becomes 3 * 2 - 1 = 5 before
    // the rotation.
    if (pivot != nullptr)
        glTranslatef (-pivot[0], -pivot[1], -pivot[2]);
    if (scale != nullptr)
        glScalef (scale[0], scale[1], scale[2]);
}

void UpdateItemTransforms (QuarnRenderState* state, int time)
{
    QuarnScene* scene = state->slots.currentScene;
    // Without a current scene nothing is touched, not even the matrix mode.
    if (scene == nullptr)
        return;
    const float t = static_cast<float> (time) * kMillisecondsToSeconds;
    glMatrixMode (GL_MODELVIEW);
    // Nulls are placed like any object, though never drawn: whole rigs hang from them.
    for (int i = 0; i < scene->objectCount; ++i) {
        QuarnObject& object = scene->objects[i];
        // Each matrix stays relative to its parent, so objects and bones can be updated in any
        // order; the chain functions combine them later.
        LoadMotionMatrix (object.motion, object.pivot, t, object.transform);
    }
    for (int i = 0; i < scene->objectCount; ++i) {
        QuarnObject& object = scene->objects[i];
        for (int b = 0; b < object.boneCount; ++b)
            UpdateBone (&object.bones[b], t);
    }
}

// Recurses to the root before multiplying, since glMultMatrixf appends on the right and the root
// has to stand leftmost. The kind decides which pointer of the link is read. Parent links must
// form no loop, as only a null link or another kind ends the walk.
void ApplyParentChain (QuarnItemLink item, int itemType)
{
    if (itemType == kItemObject && item.object != nullptr) {
        ApplyParentChain (item.object->parent, item.object->parentKind);
        glMultMatrixf (item.object->transform);
    } else if (itemType == kItemBone && item.bone != nullptr) {
        ApplyParentChain (item.bone->parent, item.bone->parentKind);
        glMultMatrixf (item.bone->transform);
    }
}

// Walks upwards in a loop because the inverse of a product reverses its order: the inverse of R1
// R2 is R2's inverse times R1's, leaf first.
void ApplyInverseRestChain (QuarnItemLink item, int itemType)
{
    for (;;) {
        if (itemType == kItemBone && item.bone != nullptr) {
            // The pointer is kept apart because item is overwritten with the parent while the
            // bone's fields are still being read.
            const QuarnBone* bone = item.bone;
            glMultMatrixf (bone->restInverse);
            itemType = bone->parentKind;
            item = bone->parent;
        } else if (itemType == kItemObject && item.object != nullptr) {
            // An object has no rest matrix to undo, but the walk goes on through it to reach bones
            // further up.
            const QuarnObject* object = item.object;
            itemType = object->parentKind;
            item = object->parent;
        } else {
            return;
        }
    }
}

// For bone 2 under bone 1 under an object, the product is base, object, B1, B2, inverse R2,
// inverse R1. With both bones at rest the bone factors cancel and the vertices keep the object's
// placement. Needs the transforms and restInverse of the whole chain to be up to date.
void SkinningMatrixRows (const QuarnBone* bone, float rows[16])
{
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    glRotatef (180.0f, 0.0f, 1.0f, 0.0f);
    ApplyParentChain (bone->parent, bone->parentKind);
    glMultMatrixf (bone->transform);
    glMultMatrixf (bone->restInverse);
    ApplyInverseRestChain (bone->parent, bone->parentKind);
    // The transposed read gives row-major order, so each group of four floats is one program
    // parameter, with the translation in elements 3, 7 and 11.
    glGetFloatv (GL_TRANSPOSE_MODELVIEW_MATRIX, rows);
}

void ApplyCameraView (QuarnCamera* camera, int time)
{
    const float t = static_cast<float> (time) * kMillisecondsToSeconds;
    // A view matrix is the inverse of the camera's placement, which negates all three angles; the
    // half turn about Y in the objects' base rotation flips X and Z, which makes pitch and bank
    // positive again. Only heading stays negated.
    const float heading = -kRadiansToDegrees * EvaluateEnvelope (&camera->motion[3], t);
    const float pitch = kRadiansToDegrees * EvaluateEnvelope (&camera->motion[4], t);
    const float bank = kRadiansToDegrees * EvaluateEnvelope (&camera->motion[5], t);
    const float cx = EvaluateEnvelope (&camera->motion[0], t);
    const float cy = EvaluateEnvelope (&camera->motion[1], t);
    const float cz = EvaluateEnvelope (&camera->motion[2], t);

    float* c = camera->transform;
    float turn[16];
    MatrixTranslation (c, cx, cy, cz);
    // Each rotation turns about an axis of the matrix built so far: heading about its Y row,
    // pitch about the turned X row, bank about the twice-turned Z row.
    const struct {
        int row;
        float angle;
    } steps[3] = {{1, heading}, {0, pitch}, {2, bank}};
    for (const auto& step : steps) {
        const float x = c[4 * step.row], y = c[4 * step.row + 1], z = c[4 * step.row + 2];
        // The same turn goes to OpenGL and to c, so that the next step can read its axis from c.
        // The order of the steps therefore matters: pitch needs the heading in c, and bank needs
        // both.
        glRotatef (step.angle, x, y, z);
        MatrixRotation (turn, x, y, z, step.angle);
        MatrixMultiply (c, c, turn);
    }
    // Multiplying by a pure rotation on the right leaves the fourth column alone, so these are
    // still cx, cy and cz.
    camera->position[0] = c[3];
    camera->position[1] = c[7];
    camera->position[2] = c[11];
    camera->position[3] = 1.0f;
    // Only y is negated because the base rotation has already negated x and z: a point at the
    // camera's place (2, 3, 4) arrives here as (-2, 3, -4), and adding (2, -3, 4) brings it to the
    // origin.
    glTranslatef (cx, -cy, cz);
}

void EvaluateColorTransform (const ColorTransformStep* first, float out[16], int time)
{
    const float t = static_cast<float> (time) * kMillisecondsToSeconds;
    // Unit 0's texture matrix stack: the driver keeps one on every coordinate unit, but the
    // reliable one is the first.
    GLint unit = GL_TEXTURE0_ARB;
    glGetIntegerv (GL_ACTIVE_TEXTURE_ARB, &unit);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    glMatrixMode (GL_TEXTURE);
    glPushMatrix ();
    glLoadIdentity ();
    // Each step is appended on the right, so the last step of the list is the first to act on a
    // colour taken as a column vector.
    for (const ColorTransformStep* step = first; step != nullptr; step = step->next) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (step->source == kColorFromConstants) {
            x = step->x;
            y = step->y;
            z = step->z;
        } else if (step->source == kColorFromEnvelope) {
            // One envelope value drives all three components. A source of neither kind leaves them
            // at zero.
            x = y = z = EvaluateEnvelope (&step->envelopes[0], t);
        }
        switch (step->kind) {
        // With a factor of 2, a component of 0.75 becomes 0.5 + 2 * 0.25 = 1, while 0.5 stays
        // where it is.
        case kColorContrast:  // scale about mid-grey
            glTranslatef (0.5f, 0.5f, 0.5f);
            glScalef (x, y, z);
            glTranslatef (-0.5f, -0.5f, -0.5f);
            break;
        case kColorOffset:  // brightness, fades
            glTranslatef (x, y, z);
            break;
        // Only x is used, as an angle in degrees; greys lie on the axis and do not change.
        case kColorHue:  // about the grey axis
            glRotatef (x, 1.0f, 1.0f, 1.0f);
            break;
        // The turns nearest the scale act first and take grey (1, 1, 1) onto Z, where the factor
        // is 1, so greys keep their value. With x = y = 0 pure red ends up as about (1/3, 1/3,
        // 1/3).
        case kColorSaturation:  // scale across the grey axis, which the two turns bring onto Z
            glRotatef (45.0f, 0.0f, 0.0f, 1.0f);
            glRotatef (54.7404f, 0.0f, 1.0f, 0.0f);
            glScalef (x, y, 1.0f);
            glRotatef (-54.7404f, 0.0f, 1.0f, 0.0f);
            glRotatef (-45.0f, 0.0f, 0.0f, 1.0f);
            break;
        case kColorScale:
            glScalef (x, y, z);
            break;
        default:
            break;
        }
    }
    // The result has to be read before the pop, and the pop has to come while unit 0 and the
    // texture matrix mode are still selected. The mode is then left at model-view, whatever it was
    // on entry.
    glGetFloatv (GL_TRANSPOSE_TEXTURE_MATRIX_ARB, out);
    glPopMatrix ();
    glMatrixMode (GL_MODELVIEW);
    glExt.glActiveTextureARB (static_cast<GLenum> (unit));
}

namespace {

// m = m x (the chain's matrices, root first), on the processor: item matrices are column-major,
// so the product A B is MatrixMultiply (B, A) in the library's row-major reading.
void MultiplyParentChain (QuarnItemLink item, int itemType, float m[16])
{
    // Follows the same links and stops under the same conditions as ApplyParentChain, without
    // touching OpenGL state.
    if (itemType == kItemObject && item.object != nullptr) {
        MultiplyParentChain (item.object->parent, item.object->parentKind, m);
        MatrixMultiply (m, item.object->transform, m);
    } else if (itemType == kItemBone && item.bone != nullptr) {
        MultiplyParentChain (item.bone->parent, item.bone->parentKind, m);
        MatrixMultiply (m, item.bone->transform, m);
    }
}

}  // namespace

// Reads the stored transforms, so they must have been computed for the wanted time first. The
// translation ends up in out[12] to out[14].
void ObjectSceneMatrix (const QuarnObject* object, float out[16])
{
    MatrixIdentity (out);
    MultiplyParentChain (object->parent, object->parentKind, out);
    MatrixMultiply (out, object->transform, out);
}

void LoadObjectPlacement (const QuarnObject* object)
{
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    // SkinningMatrixRows starts with the same half turn, so rigid and skinned geometry share one
    // space, the one ApplyCameraView's signs expect.
    glRotatef (180.0f, 0.0f, 1.0f, 0.0f);
    ApplyParentChain (object->parent, object->parentKind);
    glMultMatrixf (object->transform);
}

void LoadSkinningMatrices (const QuarnObject* object, const QuarnObjectData* data, bool depthPrograms)
{
    for (int b = 0; b < object->boneCount; ++b) {
        const QuarnBone& bone = object->bones[b];
        // The index chooses the parameter slots below, so one outside 0 to kMaxSkinBones - 1 would
        // write past the bones' rows.
        if (bone.weightMapIndex < 0 || bone.weightMapIndex >= kMaxSkinBones)
            continue;
        float rows[16];
        SkinningMatrixRows (&bone, rows);
        // Local parameters belong to the bound program object, so the rows are loaded again for
        // each surface's program. Slots go by weight map, not by b: weight map 2 starts 2 *
        // kBoneMatrixRows after kVertexLocalBoneRows.
        for (int s = 0; s < object->surfaceCount; ++s) {
            const QuarnSurfaceEntry& entry = object->surfaces[s];
            glEnable (GL_VERTEX_PROGRAM_ARB);
            glExt.glBindProgramARB (GL_VERTEX_PROGRAM_ARB,
                                    depthPrograms ? data->surfaces[s].depthVertexProgram : entry.vertexProgram);
            for (int r = 0; r < kBoneMatrixRows; ++r)
                glExt.glProgramLocalParameter4fvARB (GL_VERTEX_PROGRAM_ARB,
                                                     kVertexLocalBoneRows + kBoneMatrixRows * bone.weightMapIndex + r,
                                                     &rows[4 * r]);
            glDisable (GL_VERTEX_PROGRAM_ARB);
        }
    }
    // SkinningMatrixRows has selected the model-view matrix by now; for an object without such
    // bones the caller must have done so.
    glLoadIdentity ();
}

namespace {

// Appends times unsorted and with repeats; MeasureSceneReach sorts them and removes the
// duplicates.
void AddKeyTimes (const Envelope* channels, int count, std::vector<float>& times)
{
    for (int c = 0; c < count; ++c)
        for (const Key* key = channels[c].keys; key != nullptr; key = key->next)
            times.push_back (key->time);
}

}  // namespace

SceneReach MeasureSceneReach (const QuarnMeshTable* meshes, QuarnScene* scene)
{
    // The scene at each time one of its items or cameras has a key (at most kReachSamples times,
    // spread over the keys' span when there are more): the distance from each camera to the far
    // side of each surface's bounding sphere.
    std::vector<float> times {0.0f};
    for (int i = 0; i < scene->objectCount; ++i)
        AddKeyTimes (scene->objects[i].motion, kMotionChannels, times);
    for (int c = 0; c < scene->cameraCount; ++c)
        AddKeyTimes (scene->cameras[c].motion, kCameraChannels, times);
    std::sort (times.begin (), times.end ());
    times.erase (std::unique (times.begin (), times.end ()), times.end ());
    if (times.size () > size_t (kReachSamples)) {
        // Both ends are copied before resize cuts off the tail. Dividing by kReachSamples - 1
        // makes the last sample fall on the last key: a span of 126 seconds gives steps of 126 /
        // 63 = 2.
        const float first = times.front (), last = times.back ();
        times.resize (size_t (kReachSamples));
        for (int k = 0; k < kReachSamples; ++k)
            times[size_t (k)] = first + (last - first) * float (k) / float (kReachSamples - 1);
    }

    SceneReach reach;
    glMatrixMode (GL_MODELVIEW);
    glPushMatrix ();
    for (const float t : times) {
        // All objects are posed before any distance is taken, because a parent chain may lead to
        // an object later in the array. The scene is left posed at the last sampled time.
        for (int i = 0; i < scene->objectCount; ++i) {
            QuarnObject& object = scene->objects[i];
            LoadMotionMatrix (object.motion, object.pivot, t, object.transform);
            for (int b = 0; b < object.boneCount; ++b)
                UpdateBone (&object.bones[b], t);
        }
        for (int c = 0; c < scene->cameraCount; ++c) {
            float eye[3];
            EvaluateTriple (scene->cameras[c].motion, kPositionX, t, 1.0f, eye);
            for (int i = 0; i < scene->objectCount; ++i) {
                const QuarnObject& object = scene->objects[i];
                const QuarnObjectData* data = ObjectDataOf (meshes, object);
                if (object.isNull != 0 || data == nullptr)
                    continue;
                float m[16];
                ObjectSceneMatrix (&object, m);
                // The length of the longest transformed axis, used to enlarge the sphere's radius:
                // axis scales of 1, 2 and 1 give 2.
                double scale = 0;
                for (int axis = 0; axis < 3; ++axis)
                    scale = std::fmax (scale, std::sqrt (double (m[4 * axis]) * m[4 * axis] +
                                                         double (m[4 * axis + 1]) * m[4 * axis + 1] +
                                                         double (m[4 * axis + 2]) * m[4 * axis + 2]));
                for (int s = 0; s < object.surfaceCount; ++s) {
                    const QuarnSurfaceData& surface = data->surfaces[s];
                    if (surface.vertexCount == 0 && surface.lineBuffer == 0)
                        continue;
                    // The first three values are the sphere's centre in object space, the fourth
                    // its radius.
                    const float* b = surface.bounds;
                    double distance = 0;
                    for (int k = 0; k < 3; ++k) {
                        const double x = double (m[k]) * b[0] + double (m[4 + k]) * b[1] + double (m[8 + k]) * b[2] +
                                         double (m[12 + k]) - eye[k];
                        distance += x * x;
                    }
                    // Adding the scaled radius reaches the far side: a centre 10 away with radius
                    // 3 and scale 2 gives 16.
                    distance = std::sqrt (distance) + scale * b[3];
                    // The strict comparison keeps the first of equal distances and leaves the
                    // indices at -1 when nothing was measured.
                    if (distance > reach.distance) {
                        reach.distance = distance;
                        reach.camera = c;
                        reach.object = i;
                        reach.surface = s;
                    }
                }
            }
        }
    }
    glPopMatrix ();
    return reach;
}
