#!/usr/bin/env bash
# Makes every picture of the shipped skins (assets/skins/pictures) from vector sources:
#
#   tools/skinart/make-pictures.sh BMP565 [OUTPUT_FOLDER]
#
# BMP565 is the picture converter of the build (build/tools/bmp565). OUTPUT_FOLDER defaults to
# assets/skins/pictures. Needs rsvg-convert (Debian: librsvg2-bin) and the icon set installed by
# `npm ci` in this folder. The same versions give the same bytes: the pictures are committed,
# and tests/tools compares a fresh run with them where the tools are present.
#
# What is made:
#   page/NAME.bmp  64 x 64   condition pictures of a weather page
#   line/NAME.bmp  24 x 24   condition pictures of a forecast line
#   ui/*.bmp                 frames of buttons, key caps, page dots, list rows, the ruler strip
#   NAME@2x.bmp, NAME@4x.bmp each picture again at twice and four times its size, from the same
#                            vector source (the picture sets of 192 and 384 dpi)
#
# conditions.tsv says which picture each condition code shows. The icons are drawn on a 64-unit
# square with a margin; the outer 4 units are cut off so that the weather fills the picture.
# The set's "not available" sign is dark grey for light pages; it is lightened for ours.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bmp565="${1:?usage: make-pictures.sh BMP565 [OUTPUT_FOLDER]}"
out="${2:-$here/../../assets/skins/pictures}"
icons="$here/node_modules/@bybas/weather-icons/production/fill/all"

command -v rsvg-convert >/dev/null || { echo "make-pictures: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }
[ -d "$icons" ] || { echo "make-pictures: the icon set is missing (run npm ci in $here)" >&2; exit 1; }
[ -x "$bmp565" ] || { echo "make-pictures: $bmp565 is not the bmp565 program" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/page" "$out/line" "$out/ui"

# render SVG WIDTH HEIGHT OUT.bmp [LEVEL]: the vector picture at that size, then to 16 bits
# for the alpha level the skin draws it with (2, half the background, unless given). The same
# vector picture is rendered again at twice and four times the size into the picture sets
# OUT@2x.bmp and OUT@4x.bmp, which screens of 192 and 384 dpi draw instead of doubling pixels.
render() {
  local scale suffix
  for scale in 1 2 4; do
    suffix=; [ "$scale" -eq 1 ] || suffix="@${scale}x"
    rsvg-convert --format=png -w "$(($2 * scale))" -h "$(($3 * scale))" "$1" -o "$work/picture.png"
    "$bmp565" --level "${5:-2}" "$work/picture.png" "${4%.bmp}$suffix.bmp"
  done
}

# --- Condition pictures. -----------------------------------------------------------------------
names=$(grep -v '^#' "$here/conditions.tsv" | cut -f2 | sort -u)
for name in $names; do
  sed -e 's/viewBox="0 0 64 64"/viewBox="4 4 56 56"/' -e 's/#374151/#b9c4d0/g' "$icons/$name.svg" > "$work/$name.svg"
  render "$work/$name.svg" 64 64 "$out/page/$name.bmp"
  render "$work/$name.svg" 24 24 "$out/line/$name.bmp"
done

# --- Frames. -----------------------------------------------------------------------------------
# frame NAME SIZE RADIUS FILL [STROKE [TOP_LIGHT]]: a rounded square drawn as a nine-part
# frame (corners of RADIUS, a one-pixel middle that repeats). TOP_LIGHT gives a lighter top
# edge, so that a button looks raised.
frame() {
  local name=$1 size=$2 radius=$3 fill=$4 stroke=${5:-none} light=${6:-}
  local inner=$((size - 1))
  {
    echo "<svg xmlns='http://www.w3.org/2000/svg' width='$size' height='$size' viewBox='0 0 $size $size'>"
    echo "<rect x='0.5' y='0.5' width='$inner' height='$inner' rx='$radius' fill='$fill' stroke='$stroke'/>"
    if [ -n "$light" ]; then
      echo "<path d='M $radius 1.5 H $((size - radius))' stroke='$light' stroke-width='1'/>"
    fi
    echo "</svg>"
  } > "$work/$name.svg"
  render "$work/$name.svg" "$size" "$size" "$out/ui/$name.bmp"
}

# dot NAME SIZE FILL RADIUS: one page dot, centred in a square picture.
dot() {
  echo "<svg xmlns='http://www.w3.org/2000/svg' width='$2' height='$2'><circle cx='$(($2 / 2))' cy='$(($2 / 2))' r='$4' fill='$3'/></svg>" > "$work/$1.svg"
  render "$work/$1.svg" "$2" "$2" "$out/ui/$1.bmp"
}

# Soft keys and push buttons: raised slate, pressed darker and flat.
frame button 16 6 '#34506e' '#4d6d90' '#6f8fb2'
frame button_pressed 16 6 '#22384f' '#3d5874'
# A button that stays quiet until pressed: the row's delete key.
frame quiet 16 6 '#16263a' '#2e4762'
# The main action of a screen: the accent colour.
frame action 16 6 '#1f66a6' '#4b98d6' '#7cb8e8'
frame action_pressed 16 6 '#174f80' '#1f66a6'
# Delete confirmation: a warning red.
frame danger 16 6 '#b83a3a' '#d05656' '#e88a8a'
frame danger_pressed 16 6 '#8c2a2a' '#b83a3a'
# A key cap beside a button's label.
frame keycap 10 3 '#dce6f0' '#f4f8fb'
# Segmented switches: off is an outline, on is filled.
frame switch_off 16 6 '#1c2d40' '#4d6d90'
frame switch_on 16 6 '#1f66a6' '#7cb8e8'
frame switch_off_pressed 16 6 '#22384f' '#4d6d90'
frame switch_on_pressed 16 6 '#174f80' '#4b98d6'
# Panels: a card behind a group, the text field, the ruler strip.
frame card 16 6 '#22364c' '#2e4762'
frame field 16 4 '#f4f8fb' '#7cb8e8'
frame ruler 16 7 '#2b425b' '#3d5874'
# The highlighted list row: a quarter of blue over the row (the skin draws it at level 3, three
# quarters of the row showing through), so that the row's text keeps its contrast, and a solid
# edge.
cat > "$work/highlight.svg" <<'SVG'
<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>
<rect x='0.5' y='0.5' width='15' height='15' rx='5' fill='#4d9fe6' fill-opacity='0.25' stroke='#7cb8e8'/>
</svg>
SVG
render "$work/highlight.svg" 16 16 "$out/ui/highlight.bmp" 3

dot dot 8 '#5d7490' 2.5
dot dot_selected 8 '#e8eef5' 2.5

# Row glyphs: a drag handle and a delete cross.
cat > "$work/handle.svg" <<'SVG'
<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>
<g stroke='#9fb3c8' stroke-width='2' stroke-linecap='round'><path d='M3 5h10M3 8h10M3 11h10'/></g>
</svg>
SVG
render "$work/handle.svg" 16 16 "$out/ui/handle.bmp"
cat > "$work/cross.svg" <<'SVG'
<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>
<g stroke='#e89a9a' stroke-width='2' stroke-linecap='round'><path d='M4.5 4.5l7 7M11.5 4.5l-7 7'/></g>
</svg>
SVG
render "$work/cross.svg" 16 16 "$out/ui/cross.bmp"
