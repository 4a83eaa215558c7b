// Item transforms: object and bone matrices from their envelopes, the parent and rest chains, the
// camera's view transform and the colour matrix of a grading chain.
#pragma once

#include "assets/scene.h"

struct QuarnRenderState;
struct QuarnObjectData;
struct QuarnMeshTable;
struct ColorTransformStep;

constexpr float kRadiansToDegrees = 57.295776f;   // rotation envelopes hold radians
constexpr float kMillisecondsToSeconds = 0.001f;  // envelopes are evaluated in seconds

// The X axis turned by the heading (xAxis) and the Z axis turned by the heading and then by the
// pitch about that X axis (zAxis), both in degrees: the axes glRotatef needs for pitch and bank.
void ItemRotationAxes (float heading, float pitch, float xAxis[3], float zAxis[3]);

// Replaces the current OpenGL matrix with T(position) Ry(H) Rx(P) Rz(B) T(-pivot) S(scale), angles
// in degrees; pivot may be null (bones), scale may be null (rest matrices).
void LoadItemMatrix (const float position[3], const float angles[3], const float pivot[3], const float scale[3]);

// Recomputes every object matrix, nulls' included, and every bone matrix of the current scene at
// time ms. Leaves the model-view matrix in an unspecified state.
void UpdateItemTransforms (QuarnRenderState* state, int time);

// Multiplies the current OpenGL matrix by the item's ancestors' matrices and then its own, root
// first. Only objects (kItemObject) and bones (kItemBone) are followed: any other kind, or a null
// link, multiplies nothing.
void ApplyParentChain (QuarnItemLink item, int itemType);

// Multiplies the current OpenGL matrix by the bone's inverse rest matrix, then its ancestors',
// up to the root (leaf first). Objects on the way contribute nothing.
void ApplyInverseRestChain (QuarnItemLink item, int itemType);

// The bone's skinning matrix as four rows (row-major, as the programs' local parameters want it):
// base rotation, parent chain, the bone's matrix, its inverse rest matrix, the parent's inverse
// rest chain. Uses the model-view matrix and leaves it holding the product.
void SkinningMatrixRows (const QuarnBone* bone, float rows[16]);

// The object's matrix in scene coordinates, its parent chain included, without the base rotation
// (column-major, like the item matrices); computed on the processor.
void ObjectSceneMatrix (const QuarnObject* object, float out[16]);

// The model-view matrix of an object: the base rotation of 180 degrees about Y, the parent chain,
// the object's own matrix.
void LoadObjectPlacement (const QuarnObject* object);

// Loads every bone's skinning rows into the local parameters of each surface's program — the main
// pass's vertex programs, or the shadow pass's depth programs — with the object's placement on the
// model-view stack. A bone whose weight map the object lacks drives no vertex and sets nothing.
// Leaves the model-view matrix at identity: the rows carry the whole chain.
void LoadSkinningMatrices (const QuarnObject* object, const QuarnObjectData* data, bool depthPrograms);

// The camera view on the current OpenGL matrix (the projection, after the frustum): rotations by
// heading, pitch and bank about the turned axes, then the translation. Writes the camera's
// transform (library layout) and position.
void ApplyCameraView (QuarnCamera* camera, int time);

// The colour matrix of a grading chain at time ms, row-major; the identity for an empty chain.
// Built on the texture matrix stack, which it leaves as it found it.
void EvaluateColorTransform (const ColorTransformStep* first, float out[16], int time);

// The farthest a camera of the scene may see a surface: the distance from the camera to the far
// side of the surface's bounding sphere, over the times the scene's items and cameras have keys
// (kReachSamples of them at most, spread over the keys' span). Needs the objects prepared and
// their parents resolved; uses the model-view stack and leaves it as it was, and writes the
// objects' transforms (which every frame writes again).
constexpr int kReachSamples = 64;
struct SceneReach {
    double distance = 0;                  // scene units; 0 when no camera sees any surface
    int camera = -1;                      // the camera, object and surface it is measured between
    int object = -1;
    int surface = -1;
};
SceneReach MeasureSceneReach (const QuarnMeshTable* meshes, QuarnScene* scene);
