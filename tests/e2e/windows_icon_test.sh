#!/usr/bin/env bash
# The program's Windows icon, as the build made it from the XPM picture: a picture for
# each size Windows shows it at (16, 20 and 24 for title bars and small views at 100, 125
# and 150 %, 32, 48 and 64 for the taskbar, 256 for "Installed apps" and large views), the
# large one as PNG; the picture's own size and its exact multiples the picture itself,
# pixel for pixel; the small ones crisp (only the picture's own colours, each pixel opaque
# or clear) and still showing the picture (a clear corner, a framed tile, mostly navy,
# the red pulse); vesmo.exe holding the large one.
# Usage: windows_icon_test.sh PATH-TO-VESMO.EXE PATH-TO-VESMO.ICO PATH-TO-VESMO.XPM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments vesmo icon xpm -- "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# bytes OFFSET COUNT: the icon file's little-endian number at OFFSET, COUNT bytes long.
bytes() {
  od -An -t u"$2" -j "$1" -N "$2" --endian=little "$icon" | tr -d ' '
}

# The directory: an icon (type 1) of seven pictures, in the order of their sizes.
(($(bytes 0 2) == 0 && $(bytes 2 2) == 1)) || fail "not an icon file"
count=$(bytes 4 2)
((count == 7)) || fail "$count pictures, expected 7"
file_size=$(stat -c %s "$icon")
sizes=""
for ((i = 0; i < count; i++)); do
  entry=$((6 + 16 * i))
  width=$(bytes "$entry" 1) height=$(bytes $((entry + 1)) 1)
  ((width == height)) || fail "picture $i is ${width}x$height"
  ((width != 0)) || width=256 # as the format writes 256
  (($(bytes $((entry + 4)) 2) == 1 && $(bytes $((entry + 6)) 2) == 32)) ||
    fail "picture $i ($width px) is not of 32-bit colour"
  length=$(bytes $((entry + 8)) 4) offset=$(bytes $((entry + 12)) 4)
  ((offset >= 6 + 16 * count && offset + length <= file_size)) ||
    fail "picture $i ($width px) lies outside the file"
  if ((width == 256)); then
    # PNG: the signature, then the header chunk: 256 x 256, 8 bits, RGBA.
    [[ "$(od -An -tx1 -j "$offset" -N 8 "$icon" | tr -d ' ')" == 89504e470d0a1a0a ]] ||
      fail "the 256 px picture is not PNG"
    [[ "$(od -An -tx1 -j $((offset + 16)) -N 10 "$icon" | tr -d ' ')" == 00000100000001000806 ]] ||
      fail "the PNG is not 256 x 256 RGBA"
    png_offset=$offset png_length=$length
  else
    # A bitmap: its header (40 bytes), the width, twice the height (colour and mask).
    (($(bytes "$offset" 4) == 40 && $(bytes $((offset + 4)) 4) == width &&
      $(bytes $((offset + 8)) 4) == 2 * width && $(bytes $((offset + 14)) 2) == 32)) ||
      fail "the $width px picture's bitmap header is wrong"
  fi
  sizes+="$width "
done
[[ "$sizes" == "16 20 24 32 48 64 256 " ]] || fail "the icon has the sizes $sizes"

# The pictures as an image reader sees them: "X,Y #RRGGBBAA" a line.
pixels() { convert "$1" -depth 8 txt:- | awk 'NR > 1 { sub(/:$/, "", $1); print $1, $3 }'; }
# same PICTURE REFERENCE: no pixel differs.
same() { [[ "$(compare -metric AE "$1" "$2" null: 2>&1)" == 0 ]]; }

# The picture's own size and its multiples: the picture, each pixel repeated.
xpm_size=$(identify -format %w "$xpm")
((xpm_size == 32)) || fail "the picture is $xpm_size px, these checks are for 32"
same "$icon[3]" "$xpm" || fail "the 32 px picture is not the XPM picture"
convert "$xpm" -sample 64x64 "$work/64.png"
same "$icon[5]" "$work/64.png" || fail "the 64 px picture is not the XPM picture doubled"
convert "$xpm" -sample 256x256 "$work/256.png"
same "$icon[6]" "$work/256.png" || fail "the 256 px picture is not the XPM picture 8 times"

# The small ones: crisp, and still the picture.
palette=$(pixels "$xpm" | awk '{ print $2 }' | sort -u)
for index in 0 1 2; do
  size=$(identify -format %w "$icon[$index]")
  pixels "$icon[$index]" >"$work/small"
  blended=$(awk '{ print $2 }' "$work/small" | sort -u | grep -vxF "$palette" || true)
  [[ -z $blended ]] || fail "the $size px picture has colours the picture has not: $blended"
  corner=$(awk '$1 == "0,0" { print $2 }' "$work/small")
  [[ $corner == "#00000000" ]] || fail "the $size px picture's corner is $corner, not clear"
  # The middle row: the teal frame at both ends, nothing clear between.
  middle=$(awk -v y=$((size / 2)) '{ split($1, p, ","); if (p[2] == y) print $2 }' "$work/small" |
    grep -vx '#00000000' | tr '\n' ' ') || true
  [[ $middle =~ ^#008080FF\ (#[0-9A-F]{6}FF\ )+#008080FF\ $ ]] ||
    fail "the $size px picture's middle row is not a framed tile: $middle"
  (($(wc -w <<<"$middle") >= size - 2)) || fail "the $size px picture's tile has a gap: $middle"
  # The tile is navy for the most part: no dotted line of the picture became a bar.
  opaque=$(grep -vc ' #00000000$' "$work/small") navy=$(grep -c ' #000080FF$' "$work/small")
  ((navy * 2 >= opaque)) || fail "the $size px picture is navy in $navy of its $opaque pixels"
  # The pulse: red in most columns between the frame's.
  red_columns=$(awk '$2 == "#FF0000FF" { split($1, p, ","); print p[1] }' "$work/small" | sort -u | wc -l)
  ((red_columns * 2 >= size)) || fail "the $size px picture shows red in $red_columns columns only"
done

# vesmo.exe holds the large picture as it is in the icon file (the resource compiler copies
# the pictures).
found=""
while IFS=: read -r at _; do
  if cmp -s -n "$png_length" -i "$png_offset:$at" "$icon" "$vesmo"; then found=yes; fi
done < <(LC_ALL=C grep -obUaP '\x89PNG\r' "$vesmo" || true)
[[ -n $found ]] || fail "vesmo.exe does not hold the 256 px picture"
echo "PASS"
