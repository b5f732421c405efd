#!/usr/bin/env bash
# The manual's Python example, taken from the manual itself, run on a dataset armaton-render
# makes: the picture it saves keeps the frame's size and shows the skeleton's colour along
# each bone whose ends are in the picture.
#   manual_python_example.sh ARMATON-RENDER TEXTURES MANUAL
set -euo pipefail
render=$1
textures=$2
manual=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
awk '/^<!-- dataset example/ {take = 1; next} take && /^```python$/ {inside = 1; next}
     inside && /^```$/ {exit} inside {print}' "$manual" > "$scratch/show.py"
[ -s "$scratch/show.py" ] || { echo "FAILED: no example after the marker in $manual"; exit 1; }

# The interpreter with Pillow and numpy: Debian's, where another python3 comes first on PATH.
python=""
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import PIL, numpy' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "FAILED: no python3 with Pillow and numpy (python3-pil, python3-numpy)"; exit 1; }

cd "$scratch"
env -u DISPLAY "$render" --textures "$textures" --quiet --size 160x120 --random-poses 2 --random-camera --dataset bees
"$python" show.py bees 2 shown.png
"$python" - <<'CHECK'
import json
from PIL import Image
frame = json.load(open("bees/frames/000002.json"))
shown = Image.open("shown.png").convert("RGB")
picture = Image.open("bees/" + frame["image"]).convert("RGB")
assert shown.size == picture.size == (160, 120), shown.size
points = frame["keypoints"]
# Bones long enough that the points' circles (3 pixels round) leave their middles bare.
bones = [(points[a - 1], points[b - 1]) for a, b in frame["skeleton"]
         if points[a - 1][2] > 0 and points[b - 1][2] > 0
         and abs(points[a - 1][0] - points[b - 1][0]) + abs(points[a - 1][1] - points[b - 1][1]) >= 12]
assert len(bones) >= 5, len(bones)
# The middle of each bone drawn (2 pixels wide) is the skeleton's colour.
drawn = 0
for (xa, ya, _), (xb, yb, _) in bones:
    x, y = int((xa + xb) / 2), int((ya + yb) / 2)
    near = [shown.getpixel((i, j)) for i in range(x - 1, x + 2) for j in range(y - 1, y + 2)
            if 0 <= i < 160 and 0 <= j < 120]
    drawn += (0, 255, 255) in near
assert drawn == len(bones), (drawn, len(bones))
# Elsewhere the mask file's pixels are tinted and only they: the example's run lengths
# decoded as the mask.
import numpy as np
mask = np.asarray(Image.open("bees/" + frame["mask"])) > 0
before, after = np.asarray(picture).astype(int), np.asarray(shown).astype(int)
tinted = before // 2 + np.array([0, 64, 0])
marks = np.zeros(mask.shape, bool)
for colour in [(0, 255, 255), (255, 0, 0), (255, 255, 0)]:
    marks |= (after == colour).all(axis=2)
plain = ~marks
assert mask.any()
assert (after[plain & mask] == tinted[plain & mask]).all()
assert (after[plain & ~mask] == before[plain & ~mask]).all()
print("ok: the manual's example drew %d of %d bones" % (drawn, len(bones)))
CHECK
