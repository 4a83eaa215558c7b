// Reading LightWave scene files into scene slots.
#include "assets/scene.h"

#include "core/report.h"

void LoadScene (QuarnScene* scene, const char* path)
{
    FatalError ("Error", "%s: cannot load scene \"%s\": this build has no scene loader yet", path, scene->name);
}

void ResolveSceneParents (QuarnScene* scene)
{
    (void) scene;
}
