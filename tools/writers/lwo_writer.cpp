// LWO2 and LWO3 object writer: big-endian IFF chunks in the order LightWave saves a one-layer object.
#include "tools/writers/lwo_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>

namespace {

// Writes an object description as one big-endian IFF FORM, in the LWO2 or the LWO3 layout.
// WriteLwoObject sets wide, writes the chunks in order and fills in the FORM size last;
// SaveLwoObject puts the result on disk. Out collects the bytes: a chunk's size is unknown when it
// starts, so opening leaves room and closing fills it in, and what is opened must be closed
// innermost first. The surface and clip writers make the same calls for both layouts, and Out
// picks the form from wide, which must not change once writing has begun.
struct Out {
    std::vector<uint8_t> bytes;
    bool wide = false;                    // LWO3: 4-byte sub-chunk sizes, groups as FORMs

    void U1 (uint8_t v) { bytes.push_back (v); }
    void U2 (uint16_t v)
    {
        U1 (uint8_t (v >> 8));
        U1 (uint8_t (v));
    }
    void U4 (uint32_t v)
    {
        U2 (uint16_t (v >> 16));
        U2 (uint16_t (v));
    }
    // Copies the float's bit pattern and writes it high byte first; 1.0 becomes 3F 80 00 00.
    void F4 (float v)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, 4);
        U4 (bits);
    }
    // Takes exactly four characters and no terminator, so id must point to at least four bytes.
    void Id (const char* id) { bytes.insert (bytes.end (), id, id + 4); }
    // NUL-terminated, padded to an even length.
    void S0 (const std::string& text)
    {
        bytes.insert (bytes.end (), text.begin (), text.end ());
        U1 (0);
        // An even text becomes odd with its terminator and needs a second zero: "ab" takes 4
        // bytes, "abc" also 4, an empty text 2.
        if (text.size () % 2 == 0)
            U1 (0);
    }
    // Indices below 0xFF00 in two bytes, others in four with a leading 0xFF.
    void VX (uint32_t index)
    {
        // The first byte tells a reader which form follows, so 0xFF00 itself already takes four
        // bytes, FF 00 FF 00. An index must fit in 24 bits, as the top byte is the marker.
        if (index < 0xFF00)
            U2 (uint16_t (index));
        else
            U4 (0xFF000000u | index);
    }

    // A chunk (U4 size) or sub-chunk (U2 size): Begin writes the id and room for the size, End fills
    // it in and pads the data to an even length.
    size_t Begin (const char* id, int sizeBytes)
    {
        Id (id);
        // An offset, not a pointer, because the vector may move its storage as the data grows.
        const size_t at = bytes.size ();
        bytes.resize (at + sizeBytes);
        return at;
    }
    void End (size_t at, int sizeBytes)
    {
        // The stored size leaves out the id, the size field and the pad byte: 5 bytes of data
        // store 5 and are followed by one zero. A 2-byte field can describe at most 65535 bytes.
        const uint32_t size = uint32_t (bytes.size () - at - sizeBytes);
        for (int i = 0; i < sizeBytes; ++i)
            bytes[at + i] = uint8_t (size >> (8 * (sizeBytes - 1 - i)));
        if (size % 2 != 0)
            U1 (0);
    }
    size_t Chunk (const char* id) { return Begin (id, 4); }
    void EndChunk (size_t at) { End (at, 4); }
    size_t Sub (const char* id) { return Begin (id, wide ? 4 : 2); }
    void EndSub (size_t at) { End (at, wide ? 4 : 2); }

    // A group: a chunk (top) or sub-chunk whose data may start with header fields and go on with
    // sub-chunks. LWO2 writes id and size; LWO3 writes "FORM", size and id, and the header fields
    // in a sub-chunk of the blank id that Header opens and EndHeader closes.
    struct Group {
        // Offset of the size field, as Begin returned it.
        size_t at;
        bool top;
        size_t header = 0;
    };
    Group Open (const char* id, bool top = false)
    {
        if (!wide)
            return {top ? Chunk (id) : Sub (id), top};
        // The id is written after the size field, so in LWO3 it counts as 4 bytes of the group's
        // data.
        const Group group {Chunk ("FORM"), top};
        Id (id);
        return group;
    }
    void Header (Group& group)
    {
        // The offset is kept in the group for EndHeader, which is why this takes the group by
        // non-const reference. In LWO2 the header fields simply follow the size.
        if (wide)
            group.header = Chunk ("    ");
    }
    void EndHeader (const Group& group)
    {
        if (wide)
            EndChunk (group.header);
    }
    void Close (const Group& group)
    {
        // An LWO3 group was opened as a FORM whatever its level, so it closes with a 4-byte size;
        // in LWO2 only a top group does.
        if (wide || group.top)
            EndChunk (group.at);
        else
            EndSub (group.at);
    }
};

void WriteVertexMap (Out& out, const char* type, const LwoVertexMap& map, int dimension)
{
    const size_t chunk = out.Chunk ("VMAP");
    out.Id (type);
    out.U2 (uint16_t (dimension));
    out.S0 (map.name);
    // An entry is a point index and then dimension floats, 2 for a UV map and 1 for a weight map,
    // so value must hold at least that many.
    for (const LwoMapEntry& entry : map.entries) {
        out.VX (entry.point);
        for (int i = 0; i < dimension; ++i)
            out.F4 (entry.value[i]);
    }
    out.EndChunk (chunk);
}

void WriteClip (Out& out, uint32_t index, const LwoClip& clip)
{
    Out::Group chunk = out.Open ("CLIP", true);
    out.Header (chunk);
    out.U4 (index);
    out.EndHeader (chunk);
    // A digit count of 0 marks a single image, stored by name alone; otherwise the name and suffix
    // are the two ends of the numbered file names.
    if (clip.digitCount == 0) {
        Out::Group still = out.Open ("STIL");
        out.Header (still);
        out.S0 (clip.name);
        out.EndHeader (still);
        out.Close (still);
    } else {
        Out::Group sequence = out.Open ("ISEQ");
        out.Header (sequence);
        out.U1 (uint8_t (clip.digitCount));
        out.U1 (0);  // flags
        out.U2 (0);  // offset
        out.U2 (0);  // reserved
        out.U2 (uint16_t (clip.firstFrame));
        out.U2 (uint16_t (clip.endFrame));
        out.S0 (clip.name);
        out.S0 (clip.suffix);
        out.EndHeader (sequence);
        out.Close (sequence);
        // What LightWave saves after a sequence: negative off, gamma, timing.
        size_t sub = out.Sub ("NEGA");
        out.U2 (0);
        out.EndSub (sub);
        sub = out.Sub ("GAMM");
        out.F4 (1);
        out.EndSub (sub);
        sub = out.Sub ("TIME");
        out.F4 (0);
        // The difference of the frame numbers: first frame 0 and end frame 99 give 99.
        out.F4 (float (clip.endFrame - clip.firstFrame));
        out.F4 (30);
        out.EndSub (sub);
    }
    out.Close (chunk);
}

void WriteFloatSub (Out& out, const char* id, float value, bool envelope = true)
{
    // Without an envelope the sub-chunk is the bare float, 4 bytes. Otherwise an envelope index
    // follows, 0 for none, which makes 6 bytes in LWO2 and goes into the header of a group in
    // LWO3.
    if (!envelope) {
        const size_t sub = out.Sub (id);
        out.F4 (value);
        out.EndSub (sub);
        return;
    }
    Out::Group sub = out.Open (id);
    out.Header (sub);
    out.F4 (value);
    out.VX (0);
    out.EndHeader (sub);
    out.Close (sub);
}

void WriteVectorSub (Out& out, const char* id, float x, float y, float z)
{
    Out::Group sub = out.Open (id);
    out.Header (sub);
    out.F4 (x);
    out.F4 (y);
    out.F4 (z);
    // Envelope index 0: the vector is constant.
    out.VX (0);
    out.EndHeader (sub);
    out.Close (sub);
}

void WriteU2Sub (Out& out, const char* id, uint16_t value)
{
    const size_t sub = out.Sub (id);
    out.U2 (value);
    out.EndSub (sub);
}

// chan is the CHAN id: the layer's own, or "txtr" for a node input's texture.
void WriteBlock (Out& out, const LwoLayer& layer, const std::string& chan)
{
    const Out::Group block = out.Open ("BLOK");
    Out::Group header = out.Open ("IMAP");
    out.Header (header);
    out.S0 ("\x80");
    out.EndHeader (header);
    size_t sub = out.Sub ("CHAN");
    // The added blanks fill up a short channel name, so Id finds four characters to copy; of a
    // longer one only the first four are written.
    out.Id ((chan + "    ").c_str ());
    out.EndSub (sub);
    Out::Group opacity = out.Open ("OPAC");
    out.Header (opacity);
    out.U2 (layer.opacityType);
    out.F4 (layer.opacity);
    out.VX (0);
    out.EndHeader (opacity);
    out.Close (opacity);
    WriteU2Sub (out, "ENAB", layer.enabled ? 1 : 0);
    // Closed only here, so that CHAN, OPAC and ENAB lie inside the IMAP group; EndHeader above
    // ended just its leading string.
    out.Close (header);

    // No Header call, because this group holds only sub-chunks and has no fields of its own.
    const Out::Group mapping = out.Open ("TMAP");
    WriteVectorSub (out, "CNTR", layer.center[0], layer.center[1], layer.center[2]);
    WriteVectorSub (out, "SIZE", layer.size[0], layer.size[1], layer.size[2]);
    WriteVectorSub (out, "ROTA", layer.rotation[0], layer.rotation[1], layer.rotation[2]);
    sub = out.Sub ("OREF");
    out.S0 (layer.referenceObject);
    out.EndSub (sub);
    WriteU2Sub (out, "CSYS", layer.coordinates);
    out.Close (mapping);

    WriteU2Sub (out, "PROJ", layer.projection);
    WriteU2Sub (out, "AXIS", layer.axis);
    sub = out.Sub ("IMAG");
    // Has to equal the index that WriteClip gave the image, counted from the object's
    // firstClipIndex.
    out.VX (layer.clip);
    out.EndSub (sub);
    sub = out.Sub ("WRAP");
    out.U2 (layer.wrapWidth);
    out.U2 (layer.wrapHeight);
    out.EndSub (sub);
    WriteFloatSub (out, "WRPW", layer.wrapWidthAmount);
    WriteFloatSub (out, "WRPH", layer.wrapHeightAmount);
    // Left out when the layer names no UV map, rather than written with an empty name.
    if (!layer.uvMap.empty ()) {
        sub = out.Sub ("VMAP");
        out.S0 (layer.uvMap);
        out.EndSub (sub);
    }
    WriteU2Sub (out, "PIXB", layer.pixelBlending);
    out.Close (block);
}

void WriteNamedSub (Out& out, const char* id, const std::string& name)
{
    const size_t sub = out.Sub (id);
    out.S0 (name);
    out.EndSub (sub);
}

void WriteDouble (Out& out, double value)
{
    uint64_t bits;
    std::memcpy (&bits, &value, 8);
    // High half first, in line with the big-endian order of U4.
    out.U4 (uint32_t (bits >> 32));
    out.U4 (uint32_t (bits));
}

// One input of a material node (an ENTR): its name, its value and the textures on it.
void WriteNodeInput (Out& out, const char* name, std::initializer_list<double> values,
                     const std::vector<const LwoLayer*>& textures)
{
    Out::Group entry = out.Open ("ENTR");
    WriteNamedSub (out, "NAME", name);
    // Two VALU groups, one in the other: the outer holds the type name, the inner the count and
    // the numbers as doubles. Any textures follow the inner one and still lie inside the outer.
    Out::Group value = out.Open ("VALU");
    out.Header (value);
    // Three values make a vector, such as a colour; any other count is written as a plain
    // parameter.
    out.S0 (values.size () == 3 ? "vparam3" : "vparam");
    out.EndHeader (value);
    Out::Group numbers = out.Open ("VALU");
    out.Header (numbers);
    out.U4 (uint32_t (values.size ()));
    for (double v : values)
        WriteDouble (out, v);
    out.EndHeader (numbers);
    out.Close (numbers);
    if (!textures.empty ()) {
        Out::Group group = out.Open ("TXTR");
        for (const LwoLayer* layer : textures)
            WriteBlock (out, *layer, "txtr");
        out.Close (group);
    }
    out.Close (value);
    out.Close (entry);
}

// A node (NSRV, then NTAG with its kind, name and NDTA data). data writes what NDTA holds.
template <typename Data>
void WriteNode (Out& out, const char* kind, const std::string& name, Data data)
{
    // The kind is written twice, before the tag and again inside it as NRNM, while NNME carries
    // the node's own name.
    WriteNamedSub (out, "NSRV", kind);
    Out::Group tag = out.Open ("NTAG");
    WriteNamedSub (out, "NRNM", kind);
    WriteNamedSub (out, "NNME", name);
    Out::Group nodeData = out.Open ("NDTA");
    // Runs while NDTA is open, so everything it writes counts in that group's size; an empty
    // function leaves NDTA without data.
    data ();
    out.Close (nodeData);
    out.Close (tag);
}

void WriteConnection (Out& out, const std::string& node, const char* input, const std::string& from, const char* output)
{
    // Receiving node and its input first, then the source node and its output. The four sub-chunks
    // have no group round them, so their order and number must stay fixed.
    WriteNamedSub (out, "INME", node);
    WriteNamedSub (out, "IINM", input);
    WriteNamedSub (out, "IINN", from);
    WriteNamedSub (out, "IONM", output);
}

// NODS as LightWave's node editor writes a surface's material: the Surface and Input nodes, the
// material node with its inputs in SATR META ADAT, and the connections.
void WriteNodeGraph (Out& out, const LwoSurface& surface)
{
    static const char* const inputs[][2] = {{"COLR", "Color"},        {"DIFF", "Diffuse"},     {"SPEC", "Specular"},
                                            {"GLOS", "Glossiness"},   {"TRAN", "Transparency"}, {"LUMI", "Luminosity"},
                                            {"REFL", "Reflection"},   {"TRNL", "Translucency"}, {"BUMP", "Bump"},
                                            {"RIND", "Refraction Index"}};
    // Used both as the node's name and in the connections, which find the node by this text; the
    // two must stay the same.
    const std::string material = surface.materialNode + " (1)";
    Out::Group graph = out.Open ("NODS");
    Out::Group root = out.Open ("NROT");
    WriteU2Sub (out, "NSTA", surface.nodesInUse ? 1 : 0);
    out.Close (root);
    Out::Group nodes = out.Open ("NNDS");
    WriteNode (out, "Surface", "Surface", [] {});
    WriteNode (out, "Input", "Input", [] {});
    // A Principled BSDF's inputs as LightWave 2019 writes them (those the engine reads, and two it
    // does not); only the colour takes the layers.
    static const char* const principled[][2] = {{"COLR", "Color"},      {"SPEC", "Specular"},   {"ROUG", "Roughness"},
                                                {"METL", "Metallic"},   {"TRAN", "Transparency"}, {"SHEN", "Sheen"},
                                                {"CLRC", "Clearcoat"}};
    WriteNode (out, surface.materialNode.c_str (), material, [&] {
        Out::Group attributes = out.Open ("SATR");
        Out::Group meta = out.Open ("META");
        Out::Group list = out.Open ("ADAT");
        if (surface.materialNode == "Principled BSDF") {
            // The first string of a pair selects the value and the matching layers, the second is
            // the input name that is written. SHEN and CLRC have no value in the surface and get
            // 0.
            for (const auto& input : principled) {
                const std::string channel = input[0];
                std::vector<const LwoLayer*> textures;
                for (const LwoLayer& layer : surface.layers)
                    if (layer.channel == channel)
                        textures.push_back (&layer);
                if (channel == "COLR")
                    WriteNodeInput (out, input[1], {surface.color[0], surface.color[1], surface.color[2]}, textures);
                else
                    WriteNodeInput (out, input[1],
                                    {channel == "SPEC"   ? surface.specular
                                     : channel == "ROUG" ? surface.roughness
                                     : channel == "METL" ? surface.metallic
                                     : channel == "TRAN" ? surface.transparency
                                                         : 0.0},
                                    textures);
            }
        }
        for (const auto& input : inputs) {
            // The Principled inputs were written above from their own table, so this loop writes
            // nothing for that material.
            if (surface.materialNode == "Principled BSDF")
                break;
            std::vector<const LwoLayer*> textures;
            // Layers are collected by channel id in surface order, and an input may have none.
            // LUMI, REFL, TRNL, BUMP and RIND get the value 0 but still carry their textures.
            for (const LwoLayer& layer : surface.layers)
                if (layer.channel == input[0])
                    textures.push_back (&layer);
            const std::string channel = input[0];
            if (channel == "COLR")
                WriteNodeInput (out, input[1], {surface.color[0], surface.color[1], surface.color[2]}, textures);
            else
                WriteNodeInput (out, input[1],
                                {channel == "DIFF"   ? surface.diffuse
                                 : channel == "SPEC" ? surface.specular
                                 : channel == "GLOS" ? surface.glossiness
                                 : channel == "TRAN" ? surface.transparency
                                                     : 0.0},
                                textures);
        }
        out.Close (list);
        out.Close (meta);
        out.Close (attributes);
    });
    out.Close (nodes);
    Out::Group connections = out.Open ("NCON");
    // Joins the material node to the Surface node, the link by which the graph's result reaches
    // the surface.
    WriteConnection (out, "Surface", "Material", material, "Material");
    if (surface.extraConnection)
        WriteConnection (out, material, "Color", "Input", "Item ID");
    out.Close (connections);
    out.Close (graph);
}

void WriteSurface (Out& out, const LwoSurface& surface)
{
    Out::Group chunk = out.Open ("SURF", true);
    out.Header (chunk);
    out.S0 (surface.name);
    // The name of a parent surface, empty because there is none.
    out.S0 ("");
    out.EndHeader (chunk);
    // The node graph exists only in the LWO3 layout; an LWO2 object gets the plain attributes even
    // when a material node is named.
    const bool nodes = out.wide && !surface.materialNode.empty ();
    if (nodes) {
        WriteNodeGraph (out, surface);
    } else {
        WriteVectorSub (out, "COLR", surface.color[0], surface.color[1], surface.color[2]);
        WriteFloatSub (out, "DIFF", surface.diffuse);
        WriteFloatSub (out, "SPEC", surface.specular);
        WriteFloatSub (out, "GLOS", surface.glossiness);
        if (surface.transparency != 0)
            WriteFloatSub (out, "TRAN", surface.transparency);
    }
    // From here on the attributes are written with or without a node graph, and those equal to
    // zero are left out.
    if (surface.glow != 0)
        WriteFloatSub (out, "GVAL", surface.glow);
    if (surface.smoothingAngle > 0)
        WriteFloatSub (out, "SMAN", surface.smoothingAngle, false);
    // A separate flag decides whether SIDE is present, so a sideValue of 0 can be written too.
    if (surface.side)
        WriteU2Sub (out, "SIDE", surface.sideValue);
    if (surface.reflection != 0)
        WriteFloatSub (out, "REFL", surface.reflection);
    if (surface.reflectionImage != 0) {
        const size_t sub = out.Sub ("RIMG");
        out.VX (surface.reflectionImage);
        out.EndSub (sub);
    }
    // With a node graph the layers were already written as textures of the inputs, so blocks here
    // would repeat them.
    if (!nodes)
        for (const LwoLayer& layer : surface.layers)
            WriteBlock (out, layer, layer.channel);
    out.Close (chunk);
}

}  // namespace

std::vector<uint8_t> WriteLwoObject (const LwoObjectData& object)
{
    Out out;
    // Must come before the first chunk, as it fixes the size width and group form for everything
    // below.
    out.wide = object.lwo3;
    out.Id ("FORM");
    // Room for the FORM size, filled in at the end when the length is known.
    out.U4 (0);
    out.Id (object.lwo3 ? "LWO3" : "LWO2");

    // The order matters: a polygon's tag in PTAG is the index of a string in this list.
    size_t chunk = out.Chunk ("TAGS");
    for (const std::string& tag : object.tags)
        out.S0 (tag);
    out.EndChunk (chunk);

    chunk = out.Chunk ("LAYR");
    out.U2 (0);  // layer number
    out.U2 (0);  // flags
    for (int i = 0; i < 3; ++i)
        out.F4 (0);  // pivot
    out.S0 ("");
    out.EndChunk (chunk);

    chunk = out.Chunk ("PNTS");
    // The first point replaces both corners, so a box round points at x = 5 to 7 starts at 5 and
    // not at 0. With no points the box stays all zeros.
    std::array<float, 3> low = {0, 0, 0}, high = {0, 0, 0};
    for (size_t i = 0; i < object.points.size (); ++i)
        for (int axis = 0; axis < 3; ++axis) {
            const float v = object.points[i][axis];
            out.F4 (v);
            low[axis] = i == 0 ? v : std::min (low[axis], v);
            high[axis] = i == 0 ? v : std::max (high[axis], v);
        }
    out.EndChunk (chunk);

    chunk = out.Chunk ("BBOX");
    for (float v : low)
        out.F4 (v);
    for (float v : high)
        out.F4 (v);
    out.EndChunk (chunk);

    for (const LwoVertexMap& map : object.uvMaps)
        WriteVertexMap (out, "TXUV", map, 2);
    for (const LwoVertexMap& map : object.weightMaps)
        WriteVertexMap (out, "WGHT", map, 1);

    chunk = out.Chunk ("POLS");
    out.Id (object.patches ? "PTCH" : "FACE");
    for (const LwoPolygon& polygon : object.polygons) {
        // The low ten bits hold the corner count and the upper six are flags, left clear here; a
        // polygon can thus have at most 1023 corners.
        out.U2 (uint16_t (polygon.corners.size () & 0x03FF));
        for (uint32_t corner : polygon.corners)
            out.VX (corner);
    }
    out.EndChunk (chunk);

    chunk = out.Chunk ("PTAG");
    out.Id ("SURF");
    for (size_t i = 0; i < object.polygons.size (); ++i) {
        // Polygons are named by their position in POLS, so both loops must go through the same
        // list in the same order.
        out.VX (uint32_t (i));
        out.U2 (object.polygons[i].tag);
    }
    out.EndChunk (chunk);

    // Values for a single corner, named by point and polygon together; they override the point's
    // value in the map of the same name. Written after POLS because they refer to its polygons.
    for (const LwoCornerMap& map : object.cornerUVMaps) {
        chunk = out.Chunk ("VMAD");
        out.Id ("TXUV");
        out.U2 (2);
        out.S0 (map.name);
        for (const LwoCornerEntry& entry : map.entries) {
            out.VX (entry.point);
            out.VX (entry.polygon);
            out.F4 (entry.u);
            out.F4 (entry.v);
        }
        out.EndChunk (chunk);
    }

    // Clips are numbered one after another: with firstClipIndex 1 the third clip gets 3. Image
    // layers and reflection images refer to these numbers.
    for (size_t i = 0; i < object.clips.size (); ++i)
        WriteClip (out, object.firstClipIndex + uint32_t (i), object.clips[i]);
    for (const LwoSurface& surface : object.surfaces)
        WriteSurface (out, surface);

    // Leaves out the FORM id and the size field itself, so 100 bytes in all store 92. Padded
    // chunks keep the total even.
    const uint32_t formSize = uint32_t (out.bytes.size () - 8);
    for (int i = 0; i < 4; ++i)
        out.bytes[4 + i] = uint8_t (formSize >> (8 * (3 - i)));
    return out.bytes;
}

bool SaveLwoObject (const LwoObjectData& object, const std::string& path, std::string* error)
{
    const std::vector<uint8_t> bytes = WriteLwoObject (object);
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (bytes.data ()), std::streamsize (bytes.size ()));
    // A file that could not be opened leaves the stream failed and the write does nothing, so this
    // one test covers both cases.
    if (!file) {
        *error = path + ": cannot write the object file";
        return false;
    }
    return true;
}
