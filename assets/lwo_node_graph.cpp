// A surface's node graph: the Standard or Principled BSDF node that a plain material wires to the
// Surface node, read as the surface's own values and layers.
#include "assets/lwo_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// A surface's node graph (NODS). What is drawn of it are the two graphs LightWave writes for a plain
// material: a Standard node wired straight to the Surface node's Material input, whose inputs'
// values (colour, diffuse, specular, glossiness, transparency) and image textures become the
// surface's own; and a Principled BSDF node wired the same way (LightWave 2019's default), whose
// colour and its image, specular, roughness and metallic become the surface's colour, specular
// level, glossiness (of 1 - roughness) and diffuse level (1 - metallic). Any other graph in use is counted as not drawn; a graph not in use (NSTA 0,
// or nothing connected) leaves the surface's own values, as LightWave draws it.
struct NodeGraph {
    bool inUse = true;                    // NROT NSTA
    char surfaceNode[kMaxTagName + 1] = "Surface";  // NNME of the Surface node
    bool hasStandard = false;             // a Standard node's inputs were read (LWO3 only)
    char standardNode[kMaxTagName + 1] = "";        // its NNME
    bool principled = false;              // the material node read is a Principled BSDF
    bool unread = false;                  // a Standard input holds something the surface cannot show
    QuarnSimpleSurface material;          // the surface as the Standard node makes it
    float transparency = 0;
    int connections = 0;
    bool materialFromStandard = false;    // one of them: Standard node -> the Surface's Material input
};

// The channel of a Standard node's input, for the textures on it; kNoChannel when it has none.
constexpr uint8_t kNoChannel = 0xFF;

uint8_t NodeInputChannel (const char* input)
{
    static const char* const names[] = {"Color",        "Reflection", "Specular", "Transparency",
                                        "Translucency", "Bump",       "Diffuse",  "Luminosity",
                                        "Glossiness",   "Refraction Index"};
    for (uint8_t code = 0; code < 10; ++code)
        if (std::strcmp (input, names[code]) == 0)
            return code;
    return kNoChannel;
}

bool NextIdIs (ObjectReader& r, uint32_t end, const char* id)
{
    return end - r.offset >= 4 && std::memcmp (r.data + r.offset, id, 4) == 0;
}

// One ENTR of a Standard node: the input's NAME, then its VALU: the value's type name ("vparam",
// "vparam3"), an inner VALU with the count and the numbers (doubles), and TXTR groups of blocks.
void ReadStandardInput (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, NodeGraph& graph,
                        uint32_t end)
{
    // Of a Principled BSDF's inputs, only the colour takes pictures the surface can show.
    auto channelOf = [&graph] (const char* input) {
        if (graph.principled)
            return std::strcmp (input, "Color") == 0 ? kChannelColor : kNoChannel;
        return NodeInputChannel (input);
    };
    char input[kMaxTagName + 1] = "";
    float value[3] = {};
    double first = 0;                     // value[0] as the file holds it: 1 - a roughness of 0.6 is 0.4
    uint32_t count = 0;
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t) {
        if (Is (id, "NAME")) {
            ReadName (r, dataEnd, input, kMaxTagName, "the node input's name");
            return;
        }
        if (!Is (id, "VALU"))
            return;
        if (!NextIdIs (r, dataEnd, "FORM"))
            SkipName (r, dataEnd, "the value's type");
        ForEachSubchunk (r, dataEnd, [&] (const char vid[4], uint32_t vEnd, uint32_t vAt) {
            if (Is (vid, "VALU")) {
                count = ReadU4 (r, vEnd);
                for (uint32_t i = 0; i < count && i < 3; ++i) {
                    const double number = ReadF8 (r, vEnd);
                    if (!std::isfinite (number))
                        Warn (r, vAt, "input \"%s\" has a value that is not a finite number: it stays %g", input,
                              double (value[i]));
                    else
                        value[i] = float (number);
                    if (i == 0)
                        first = number;
                }
            } else if (Is (vid, "TXTR")) {
                const uint8_t channel = channelOf (input);
                ForEachSubchunk (r, vEnd, [&] (const char bid[4], uint32_t bEnd, uint32_t bAt) {
                    if (!Is (bid, "BLOK"))
                        return;
                    if (channel == kNoChannel)
                        graph.unread = true;
                    else
                        ReadBlock (r, s, object, graph.material, bAt, bEnd, channel);
                });
            }
        });
    });
    QuarnSimpleSurface& m = graph.material;
    if (std::strcmp (input, "Color") == 0 && count >= 3) {
        std::copy (value, value + 3, m.color);
        m.color[3] = 1;
    } else if (count < 1) {
        return;
    } else if (graph.principled) {
        if (std::strcmp (input, "Specular") == 0)
            m.specular = value[0];
        else if (std::strcmp (input, "Roughness") == 0)
            m.glossiness = GlossinessExponent (float (1.0 - std::clamp (first, 0.0, 1.0)));
        else if (std::strcmp (input, "Metallic") == 0)
            m.diffuse = 1.0f - std::clamp (value[0], 0.0f, 1.0f);
        else if (std::strcmp (input, "Transparency") == 0 && value[0] > 0) {
            m.color[3] = value[0];
            graph.transparency = value[0];
        }
    } else if (std::strcmp (input, "Diffuse") == 0) {
        m.diffuse = value[0];
    } else if (std::strcmp (input, "Specular") == 0) {
        m.specular = value[0];
    } else if (std::strcmp (input, "Glossiness") == 0) {
        m.glossiness = GlossinessExponent (value[0]);
    } else if (std::strcmp (input, "Transparency") == 0 && value[0] > 0) {
        m.color[3] = value[0];
        graph.transparency = value[0];
    }
}

// A Standard node's NDTA: SATR, META and ADAT groups around the inputs' ENTR groups.
void ReadStandardNode (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, NodeGraph& graph,
                       uint32_t end)
{
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t) {
        if (Is (id, "SATR") || Is (id, "META") || Is (id, "ADAT"))
            ReadStandardNode (r, s, object, graph, dataEnd);
        else if (Is (id, "ENTR"))
            ReadStandardInput (r, s, object, graph, dataEnd);
    });
}

}  // namespace

void ReadNodeGraph (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object,
                    QuarnSimpleSurface& surface, float* transparency, uint32_t end)
{
    // What the graph's blocks count is kept only when the graph is what the surface draws.
    int notDrawn[kNotDrawnKinds];
    std::memcpy (notDrawn, object->notDrawn, sizeof notDrawn);
    std::unique_ptr<NodeGraph> graph (new NodeGraph);
    graph->material = surface;
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t) {
        if (Is (id, "NROT")) {
            ForEachSubchunk (r, dataEnd, [&] (const char nid[4], uint32_t nEnd, uint32_t) {
                if (Is (nid, "NSTA"))
                    graph->inUse = ReadU2 (r, nEnd) != 0;
            });
        } else if (Is (id, "NNDS")) {
            ForEachSubchunk (r, dataEnd, [&] (const char nid[4], uint32_t nEnd, uint32_t) {
                if (!Is (nid, "NTAG"))
                    return;  // NSRV names the next node's kind again
                char kind[kMaxTagName + 1] = "", name[kMaxTagName + 1] = "";
                bool standard = false;
                ForEachSubchunk (r, nEnd, [&] (const char tid[4], uint32_t tEnd, uint32_t) {
                    if (Is (tid, "NRNM")) {
                        ReadName (r, tEnd, kind, kMaxTagName, "the node's kind");
                    } else if (Is (tid, "NNME")) {
                        ReadName (r, tEnd, name, kMaxTagName, "the node's name");
                    } else if (Is (tid, "NDTA") && r.wide && !graph->hasStandard &&
                               (std::strcmp (kind, "Standard") == 0 || std::strcmp (kind, "Principled BSDF") == 0)) {
                        standard = true;
                        graph->principled = std::strcmp (kind, "Principled BSDF") == 0;
                        if (graph->principled) {
                            // What its inputs hold when the file leaves them out: metallic 0,
                            // specular 0.5, roughness 0.5.
                            graph->material.diffuse = 1;
                            graph->material.specular = 0.5f;
                            graph->material.glossiness = GlossinessExponent (0.5f);
                        }
                        ReadStandardNode (r, s, object, *graph, tEnd);
                    }
                });
                if (standard) {
                    graph->hasStandard = true;
                    std::strcpy (graph->standardNode, name);
                } else if (std::strcmp (kind, "Surface") == 0) {
                    std::strcpy (graph->surfaceNode, name);
                }
            });
        } else if (Is (id, "NCON")) {
            // Each connection: INME the node that takes it, IINM its input, IINN the node it comes
            // from, IONM that node's output.
            char node[kMaxTagName + 1] = "", input[kMaxTagName + 1] = "", from[kMaxTagName + 1] = "";
            ForEachSubchunk (r, dataEnd, [&] (const char cid[4], uint32_t cEnd, uint32_t) {
                if (Is (cid, "INME")) {
                    ReadName (r, cEnd, node, kMaxTagName, "the connected node's name");
                } else if (Is (cid, "IINM")) {
                    ReadName (r, cEnd, input, kMaxTagName, "the connected input's name");
                } else if (Is (cid, "IINN")) {
                    ReadName (r, cEnd, from, kMaxTagName, "the connecting node's name");
                    ++graph->connections;
                    graph->materialFromStandard |= graph->hasStandard && std::strcmp (node, graph->surfaceNode) == 0 &&
                                                   std::strcmp (input, "Material") == 0 &&
                                                   std::strcmp (from, graph->standardNode) == 0;
                }
            });
        }
    });
    if (!graph->inUse || graph->connections == 0) {
        std::memcpy (object->notDrawn, notDrawn, sizeof notDrawn);
        return;
    }
    if (graph->connections > 1 || !graph->materialFromStandard || graph->unread) {
        std::memcpy (object->notDrawn, notDrawn, sizeof notDrawn);
        ++object->notDrawn[kNotDrawnNodeMaterials];
        return;
    }
    std::copy (graph->material.color, graph->material.color + 4, surface.color);
    surface.diffuse = graph->material.diffuse;
    surface.specular = graph->material.specular;
    surface.glossiness = graph->material.glossiness;
    std::copy (graph->material.layers, graph->material.layers + kMaxSurfaceLayers, surface.layers);
    surface.layerCount = graph->material.layerCount;
    if (graph->transparency > 0)
        *transparency = graph->transparency;
}
