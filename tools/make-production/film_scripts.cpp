// The film's two scripts: the timeline (which scene, through which camera, when) and the clips
// (titles and credits laid over the pictures).
#include "tools/make-production/film.h"
#include "tools/make-production/production.h"
#include "tools/make-production/scene_motion.h"
#include "tools/make-production/scenes.h"
#include "tools/make-production/textures.h"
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
    AddScenePlay (&script, "Cliff", "CliffCam", kPartCliff, 0, kPartLeap - kPartCliff);
    AddScenePlay (&script, "Leap", "LeapWide", kPartLeap, 0, kPartCredits - kPartLeap);
    // The fall, seen from low over the water ahead of the whale.
    AddScenePlay (&script, "Leap", "LeapLow", kPartLeap + 6500, 6500, 9500);
    AddScenePlay (&script, "Credits", "CreditsCam", kPartCredits, 0, kFilmMs - kPartCredits);
    // A release point decides what it deletes from the timeline as it stands when the command is
    // read, so the points come after every segment: each frees what only earlier shots used.
    AddGarbageCollection (&script, kPartTunnel + 1000);
    AddGarbageCollection (&script, kPartLeap + 1000);
    AddGarbageCollection (&script, kPartCredits + 1000);
    AddText (production, "Demo/Skrypt.txt", WriteTimelineScript (script));
    // The tunnel is the one scene the built-in looks do not name: its block says which look it
    // takes, so that the player has nothing to warn about. The credits keep their built-in look
    // but for a shadow, so that the knot stands on its pedestal; the shadow map's lookup is scaled
    // by the caustics scale, which the built-in look leaves at 0.
    AddText (production, "Demo/Looks.txt",
             std::string ("# Looks of the scenes the built-in looks do not name (quarn-tool looks lists those),\n"
                          "# and of those whose built-in look this film changes.\n\n") +
                 scene::kTunnel + "\nlike fallback\n\n" + scene::kCredits + "\nlike " + scene::kCredits +
                 "\ncaustics 0.2\nshadows plain\nshadowFloor 0.5\nshadowDepthScale 0.05\nshadowPath Demo/Shadow_scena_mime\n");
}

namespace {

// An envelope file for the clips, times in seconds of the clip's own time.
void AddClipEnvelope (Production* production, ClipScript* script, const char* name, const EnvelopeData& envelope)
{
    const std::string file = std::string ("Demo/Env/") + name + ".env";
    AddText (production, file, WriteEnvelopeBlock (envelope));
    script->envelopes.push_back ({file, name});
}

// A fade in over the first `in` seconds, out over the last `out` seconds of `length`, at `level`.
EnvelopeData Fade (float length, float in, float out, float level)
{
    return Curve ({{0, 0}, {in, level}, {length - out, level}, {length, 0}}, shape::kLinear);
}

}  // namespace

void AddClipScript (Production* production)
{
    ClipScript script;
    script.textures = {{texture::kClipTitleColor, "TitleColor"},
                       {texture::kClipTitleMask, "TitleMask"},
                       {texture::kClipSubtitleMask, "SubtitleMask"},
                       {texture::kClipTunnelMask, "TunnelMask"},
                       {texture::kClipTunnelShade, "TunnelShade"},
                       {texture::kClipShade, "Shade"},
                       {texture::kClipCredits, "Credits"}};

    // The subtitle under the title plate: fades in while rising into place.
    const int subtitleStart = kPartTitle + 2600, subtitleEnd = kPartSeabed - 300;
    const float subtitleLength = float (subtitleEnd - subtitleStart) / 1000;
    AddClipEnvelope (production, &script, "SubtitleFade", Fade (subtitleLength, 0.9f, 0.7f, 1));
    AddClipEnvelope (production, &script, "SubtitleRise", Curve ({{0, -0.03f}, {1.6f, 0}}));
    // The tunnel's title, crackling with the electric look once the blur of the way in has cleared
    // (the blur comes after the clips, so a title under it would blur with the scene).
    const int tunnelTitleStart = kPartTunnel + 1300, tunnelTitleEnd = kPartTunnel + 5300;
    const float tunnelTitleLength = float (tunnelTitleEnd - tunnelTitleStart) / 1000;
    AddClipEnvelope (production, &script, "TunnelTitleFade", Fade (tunnelTitleLength, 0.5f, 0.8f, 1));
    // The end title over the credits: grows slowly and swells out.
    const int endTitleStart = kPartCredits + 400, endTitleEnd = kPartCredits + 7400;
    const float endTitleLength = float (endTitleEnd - endTitleStart) / 1000;
    AddClipEnvelope (production, &script, "EndTitleFade", Fade (endTitleLength, 1.2f, 1.5f, 1));
    AddClipEnvelope (production, &script, "EndTitleGrow",
                     Curve ({{0, 0.9f}, {endTitleLength, 1.06f}}, shape::kTcb, behavior::kConstant, behavior::kLinear));
    // The credit banners slide in from the right and hang translucent over the picture.
    constexpr float kBannerLength = 3.6f;
    AddClipEnvelope (production, &script, "BannerSlide", Curve ({{0, 0.5f}, {0.7f, 0}}));
    AddClipEnvelope (production, &script, "BannerAlpha", Fade (kBannerLength, 0.5f, 0.6f, 0.82f));

    // A mask is looked up with the picture's coordinates, so masked clips show their whole window.
    const float subtitleHeight = 0.6f * (4.0f / 3.0f) / 8.0f;  // the mask is eight times as wide as high
    script.clips.push_back ({"TitleColor", "SubtitleMask", subtitleStart, subtitleEnd, 0.2f, 0.14f, 0.6f,
                             subtitleHeight, 0, 0, 1, 1, "", "SubtitleRise", "SubtitleFade", ""});
    // The title across most of the screen's width, in the dark over the ring's upper arc, on a dark
    // rim of its own drawn first.
    const float tunnelTitleHeight = 0.8f * (4.0f / 3.0f) / 8.0f;
    script.clips.push_back ({"Shade", "TunnelShade", tunnelTitleStart, tunnelTitleEnd, 0.1f, 0.74f, 0.8f,
                             tunnelTitleHeight, 0, 0, 1, 1, "", "", "TunnelTitleFade", ""});
    ClipEntry tunnelTitle {"TitleColor", "TunnelMask", tunnelTitleStart, tunnelTitleEnd, 0.1f, 0.74f, 0.8f,
                           tunnelTitleHeight, 0, 0, 1, 1, "", "", "TunnelTitleFade", ""};
    tunnelTitle.electro = true;
    script.clips.push_back (tunnelTitle);
    const float titleHeight = 0.7f * (4.0f / 3.0f) / 4.0f;
    script.clips.push_back ({"TitleColor", "TitleMask", endTitleStart, endTitleEnd, 0.15f, 0.56f, 0.7f, titleHeight,
                             0, 0, 1, 1, "", "", "EndTitleFade", "EndTitleGrow"});
    const float bannerHeight = 0.62f * (4.0f / 3.0f) / 8.0f;
    for (int b = 0; b < texture::kCreditBanners; ++b) {
        const int start = kPartCredits + 2000 + b * 3400;
        const float top = float (b) / float (texture::kCreditBanners);
        script.clips.push_back ({"Credits", "", start, start + int (kBannerLength * 1000), 0.19f, 0.07f + 0.02f * float (b % 2),
                                 0.62f, bannerHeight, 0, top, 1, top + 1.0f / float (texture::kCreditBanners),
                                 "BannerSlide", "", "BannerAlpha", ""});
    }
    AddText (production, "Demo/ClipScript.txt", WriteClipScript (script));
}
