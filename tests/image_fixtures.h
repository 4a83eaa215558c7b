// Test helpers for images: pictures, files in a scratch folder, ImageMagick as an independent
// reader and writer, and images handed to the archive layer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/status.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/image_writer.h"

namespace image_fixtures {

namespace fs = std::filesystem;

// A scratch folder for this test process, removed at exit.
inline const fs::path& ScratchFolder ()
{
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path () / ("quarn-image-test-" + std::to_string (getpid ()));
        fs::create_directories (path);
        std::atexit ([] { std::error_code ignored; fs::remove_all (ScratchFolder (), ignored); });
        return path;
    }();
    return folder;
}

inline std::vector<uint8_t> ReadBytes (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::vector<uint8_t> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

// The standard output of a shell command; fails the test when the command does.
inline std::vector<uint8_t> RunOutput (const std::string& command)
{
    std::vector<uint8_t> out;
    FILE* pipe = popen (command.c_str (), "r");
    if (pipe == nullptr) {
        ADD_FAILURE () << "cannot run " << command;
        return out;
    }
    char buffer[4096];
    size_t got;
    while ((got = std::fread (buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert (out.end (), buffer, buffer + got);
    const int status = pclose (pipe);
    EXPECT_EQ (status, 0) << command;
    return out;
}

// ImageMagick's reading of a file: its raster as RGBA bytes, top row first.
inline std::vector<uint8_t> MagickRGBA (const fs::path& path, const std::string& options = "")
{
    return RunOutput ("convert " + options + " '" + path.string () + "' rgba:-");
}

// A picture as a binary PAM file, which ImageMagick reads as it stands.
inline fs::path SavePam (const RasterImage& image, const std::string& name)
{
    static const char* const kTypes[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
    const fs::path path = ScratchFolder () / name;
    std::ofstream out (path, std::ios::binary);
    out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height << "\nDEPTH " << image.channels
        << "\nMAXVAL 255\nTUPLTYPE " << kTypes[image.channels] << "\nENDHDR\n";
    out.write (reinterpret_cast<const char*> (image.pixels.data ()), std::streamsize (image.pixels.size ()));
    return path;
}

// Puts the bytes into a one-entry archive in memory and opens the entry.
inline ArchiveFile* OpenImageBytes (const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> image;
    std::string error;
    if (!BuildArchive ({{name, bytes}}, false, &image, &error)) {
        ADD_FAILURE () << error;
        return nullptr;
    }
    char message[256];
    if (!OpenArchiveFromMemory (image.data (), image.size (), "test.dat", message, sizeof message)) {
        ADD_FAILURE () << message;
        return nullptr;
    }
    ArchiveFile* file = nullptr;
    QuarnError failed {};
    if (!FileOpenChecked (name.c_str (), &file, &failed))
        ADD_FAILURE () << failed.message;
    return file;
}

// A colour picture with flat runs on the left (so run-length files hold run packets), detail on
// the right and an alpha ramp; an odd width so that BMP rows carry padding.
inline RasterImage ColourPicture (int width = 7, int height = 5)
{
    return MakeRasterImage (width, height, 4, [] (int x, int y, uint8_t* p) {
        const bool flat = x < 3;
        p[0] = uint8_t (flat ? 40 * y : x * 37 + y * 11);
        p[1] = uint8_t (flat ? 200 : x * 53 + y * 90);
        p[2] = uint8_t (flat ? 10 + y : x * 71 + y * 180);
        p[3] = uint8_t (x * 40 + y * 13);
    });
}

// A grey picture that holds every grey value, so that ImageMagick writes it as an 8-bit BMP with
// the identity grey palette (indices equal grey values).
inline RasterImage GreyPicture ()
{
    return MakeRasterImage (17, 16, 1, [] (int x, int y, uint8_t* p) { p[0] = uint8_t ((y * 17 + x) * 97 + 13); });
}

}  // namespace image_fixtures
