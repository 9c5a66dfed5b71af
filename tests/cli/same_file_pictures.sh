#!/usr/bin/env bash
# Writes into DIR the picture files every front end must read alike, and
# DIR/pictures.txt naming them one a line. Each is of a form or a kind the
# readers must undo before fitting: EXIF orientations 1 to 8, a colour
# profile other than sRGB, CMYK (upright and turned), WebP, and a photo far
# larger than 32 x 32. Beside each oriented JPEG is DIR/NAME.turn, the vips
# operations that stand its stored pixels upright.
# Usage: same_file_pictures.sh DIR   (needs vips and exiftool)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
cd "$1"

# An asymmetric picture, so that any turn or flip shows: red grows to the
# right, green downwards, blue in waves.
picture() { # NAME WIDTH HEIGHT
    vips xyz xy.v "$2" "$3"
    vips linear xy.v rg.v "$((255 * 1000 / $2))e-3 $((255 * 1000 / $3))e-3" "0 0"
    vips cast rg.v rg8.v uchar
    vips sines waves.v "$2" "$3" --hfreq 3 --vfreq 2
    vips linear waves.v blue.v 127 128
    vips cast blue.v blue8.v uchar
    vips bandjoin "rg8.v blue8.v" rgb.v
    vips copy rgb.v "$1" --interpretation srgb
    rm -f xy.v rg.v rg8.v waves.v blue.v blue8.v rgb.v
}

picture upright.png 300 200
picture photo.png 2000 1500
names=(upright.png)

vips icc_export upright.png display-p3.png --output-profile p3
vips icc_export upright.png cmyk.jpg --output-profile cmyk
vips copy photo.png large.jpg
vips copy photo.png[] large.webp[Q=80]
names+=(display-p3.png cmyk.jpg large.jpg large.webp)

# Orientation N shows the stored pixels turned; they are stored turned back,
# so that every one shows upright. Each line: how to store, how to stand up,
# as steps of vips operations, comma-separated.
orientations=(
    "|"
    "flip horizontal|flip horizontal"
    "rot d180|rot d180"
    "flip vertical|flip vertical"
    "rot d90,flip horizontal|rot d90,flip horizontal"
    "rot d270|rot d90"
    "rot d270,flip horizontal|rot d270,flip horizontal"
    "rot d90|rot d270"
)
for n in 1 2 3 4 5 6 7 8; do
    IFS='|' read -r store stand <<<"${orientations[n - 1]}"
    bash "$here/turned.sh" upright.png "orientation-$n.jpg" "$store"
    exiftool -q -n -overwrite_original "-Orientation=$n" "orientation-$n.jpg"
    echo "$stand" >"orientation-$n.jpg.turn"
    names+=("orientation-$n.jpg")
done
# CMYK with an orientation: a browser hands back no CMYK samples, so the
# page decodes it and must turn it itself.
vips rot cmyk.jpg cmyk-turned.v d270
vips copy cmyk-turned.v cmyk-orientation-6.jpg
exiftool -q -n -overwrite_original "-Orientation=6" cmyk-orientation-6.jpg
echo "rot d90" >cmyk-orientation-6.jpg.turn
names+=(cmyk-orientation-6.jpg)
rm -f photo.png cmyk-turned.v
printf '%s\n' "${names[@]}" >pictures.txt
