# Blender's Cycles rendering a glTF export the way armaton-trace does, for the benchmark:
#   blender -b -noaudio --python bench/cycles_render.py -- SCENE.glb OUT.png WIDTH HEIGHT SAMPLES BOUNCES THREADS
# The same camera, size, samples, diffuse bounces and threads; the file's suns as discs of 5
# degrees at armaton-trace's strength (Cycles' sun of strength S lights a white plane to
# S / pi, so the program's light is pi); a uniform sky of 0.2 that camera rays do not see; diffuse materials (no specular);
# texture bytes taken as they are and the picture written raw, as armaton-trace and OpenGL
# do. Prints "render seconds: S", the render call's wall time alone.
import math
import sys
import time

import bpy
import numpy

# Blender 3.4's glTF importer still says numpy.bool, which numpy 1.24 (Debian 12's) removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

scene_path, out_path, width, height, samples, bounces, threads = sys.argv[sys.argv.index("--") + 1:]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=scene_path)
scene = bpy.context.scene

cameras = [o for o in scene.objects if o.type == "CAMERA"]
scene.camera = cameras[0]
for light in (o.data for o in scene.objects if o.type == "LIGHT"):
    if light.type == "SUN":
        # The program's light of strength 1 (683 pi lux in the file) lights a white plane to 1.
        light.energy = math.pi
        light.angle = math.radians(5)
for material in bpy.data.materials:
    if not material.use_nodes:
        continue
    for node in material.node_tree.nodes:
        if node.type == "BSDF_PRINCIPLED":
            node.inputs["Specular"].default_value = 0
            node.inputs["Roughness"].default_value = 1
            node.inputs["Metallic"].default_value = 0
for image in bpy.data.images:
    image.colorspace_settings.name = "Non-Color"

world = bpy.data.worlds.new("sky")
world.use_nodes = True
nodes, links = world.node_tree.nodes, world.node_tree.links
nodes.clear()
sky = nodes.new("ShaderNodeBackground")
sky.inputs["Color"].default_value = (0.2, 0.2, 0.2, 1)
black = nodes.new("ShaderNodeBackground")
black.inputs["Color"].default_value = (0, 0, 0, 1)
path = nodes.new("ShaderNodeLightPath")
mix = nodes.new("ShaderNodeMixShader")
out = nodes.new("ShaderNodeOutputWorld")
links.new(path.outputs["Is Camera Ray"], mix.inputs["Fac"])
links.new(sky.outputs["Background"], mix.inputs[1])
links.new(black.outputs["Background"], mix.inputs[2])
links.new(mix.outputs["Shader"], out.inputs["Surface"])
scene.world = world

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = int(samples)
scene.cycles.use_adaptive_sampling = False
scene.cycles.use_denoising = False
scene.cycles.max_bounces = int(bounces) + 8
scene.cycles.diffuse_bounces = int(bounces)
scene.cycles.glossy_bounces = 0
scene.cycles.transmission_bounces = 0
scene.cycles.transparent_max_bounces = 8
scene.render.threads_mode = "FIXED"
scene.render.threads = int(threads)
scene.render.resolution_x = int(width)
scene.render.resolution_y = int(height)
scene.render.resolution_percentage = 100
scene.view_settings.view_transform = "Raw"
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.color_mode = "RGB"
scene.render.filepath = out_path

start = time.perf_counter()
bpy.ops.render.render(write_still=True)
print("render seconds: %.3f" % (time.perf_counter() - start))
