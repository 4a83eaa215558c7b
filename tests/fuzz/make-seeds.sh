#!/bin/sh
# Fills CORPUS/<reader>/ with seed inputs for the fuzz harnesses: the LightWave fixtures (tests/fixtures/lightwave), the
# sample production's data (written by tools/writers) and small archives packed from it.
# usage: make-seeds.sh BUILD CORPUS   (BUILD: a normal build with build/production/data and quarn-tool)
set -eu
build=$1
corpus=$2
data=$build/production/data/Demo
fixtures=$(dirname "$0")/../fixtures/lightwave
mkdir -p "$corpus/archive" "$corpus/timeline" "$corpus/envelope" "$corpus/lwo" "$corpus/scene" "$corpus/image" "$corpus/clip"

find "$fixtures" -name '*.lwo' -size -64k -exec cp {} "$corpus/lwo/" \;
find "$fixtures" -name '*.lws' -exec cp {} "$corpus/scene/" \;
cp "$data"/Obj/*.lwo "$corpus/lwo/" 2>/dev/null || true
find "$corpus/lwo" -size +256k -delete
cp "$data"/*.lws "$corpus/scene/"
cp "$data"/*.env "$data"/Env/*.env "$corpus/envelope/"
cp "$data"/Skrypt.txt "$corpus/timeline/"
cp "$data"/ClipScript.txt "$corpus/clip/"
printf 'begin\nload envelope Env/Fade.env F\nplay clip null null w 0:01:0 w 0:02:0 0 0 1 1 0 0 1 1 F F F F electro\nend\n' \
    > "$corpus/clip/envelopes.txt"
for f in "$data"/Tex/* "$data"/Clips/*; do
    [ -f "$f" ] && [ "$(stat -c %s "$f")" -lt 65536 ] && cp "$f" "$corpus/image/"
done

# Archives: a few small entries, stored and compressed.
tmp=$(mktemp -d)
mkdir -p "$tmp/Demo/Env"
cp "$data"/Skrypt.txt "$tmp/Demo/"
cp "$data"/Env/SubtitleFade.env "$tmp/Demo/Env/"
"$build/quarn-tool" pack "$tmp" -o "$corpus/archive/compressed.dat"
"$build/quarn-tool" pack "$tmp" -o "$corpus/archive/stored.dat" --stored
rm -rf "$tmp"

# The writers' own small variants.
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
c++ -std=c++20 -O1 -I"$root" "$here/seed_writer.cpp" -o "$corpus/seed_writer" \
    "$build/libquarn_writers.a" -lz -ljpeg -lpng -lmp3lame
"$corpus/seed_writer" "$corpus"
rm -f "$corpus/seed_writer"
