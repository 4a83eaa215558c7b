// The film's two scripts: the timeline (which scene, through which camera, when) and the clips
// (titles and credits laid over the pictures).
#include "tools/make-production/film.h"
#include "tools/make-production/production.h"
#include "tools/make-production/scenes.h"
#include "tools/writers/script_writer.h"

void AddTimelineScript (Production* production)
{
    TimelineScript script;
    script.maxScenes = 8;
    script.duration = kFilmMs;
    script.startTime = 0;
    script.endTime = kFilmMs;
    script.loop = false;

    AddSceneLoad (&script, "Title", scene::kTitle);
    AddSceneLoad (&script, "Seabed", scene::kSeabed);
    AddSceneLoad (&script, "Tunnel", scene::kTunnel);
    AddSceneLoad (&script, "Cliff", scene::kCliff);
    AddSceneLoad (&script, "Leap", scene::kLeap);
    AddSceneLoad (&script, "Credits", scene::kCredits);

    AddScenePlay (&script, "Title", "TitleCam", kPartTitle, 0, kPartSeabed - kPartTitle);
    AddScenePlay (&script, "Seabed", "SeabedWide", kPartSeabed, 0, kPartTunnel - kPartSeabed);
    // A close look at the rocks inside the wide shot; the wide shot resumes where it would be.
    AddScenePlay (&script, "Seabed", "SeabedClose", kPartSeabed + 5 * kBarMs / 2, 5000, 9000);
    AddScenePlay (&script, "Tunnel", "TunnelCam", kPartTunnel, 0, kPartCliff - kPartTunnel);
    AddGarbageCollection (&script, kPartTunnel + 1000);
    AddScenePlay (&script, "Cliff", "CliffCam", kPartCliff, 0, kPartLeap - kPartCliff);
    AddScenePlay (&script, "Leap", "LeapWide", kPartLeap, 0, kPartCredits - kPartLeap);
    AddScenePlay (&script, "Leap", "LeapLow", kPartLeap + 4 * kBarMs, 8000, 11000);
    AddGarbageCollection (&script, kPartLeap + 1000);
    AddScenePlay (&script, "Credits", "CreditsCam", kPartCredits, 0, kFilmMs - kPartCredits);
    AddGarbageCollection (&script, kPartCredits + 1000);
    AddText (production, "Demo/Skrypt.txt", WriteTimelineScript (script));
}
