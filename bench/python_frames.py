"""The Python side of bench/python_bench.sh: the time to import the module, to make the
first Renderer, and to draw an animation's frames in a loop, each on one line."""
import sys
import time

begin = time.perf_counter()
import armaton  # noqa: E402

imported = time.perf_counter()
keys, textures, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
renderer = armaton.Renderer(640, 480, textures=textures)
made = time.perf_counter()
animation = armaton.Animation.read(keys)
drawn = 0
for frame, picture in renderer.render_animation(animation, range(1, frames + 1)):
    drawn += picture.shape[0] == 480
end = time.perf_counter()
assert drawn == frames
print(f"import {imported - begin:.4f}")
print(f"renderer {made - imported:.4f}")
print(f"frames {end - made:.4f}")
