#!/usr/bin/env python3
"""Writes the committed seed corpus: valid BMPs of several widths, one file for each way a
BMP is refused, position files of the shapes the reader must handle, ray scenes, and glTF
scenes laid out as the export writes them."""
import base64
import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The start of the bee's default export (Save Raytracer File with the starting pose).
BEE_START = 'KLV-raytracer 1.0\n\ncamera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\ndirectional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\ntransform(\n    (0.819152,0.000000,0.860365,0.000000),\n    (0.014606,0.999676,-0.031289,0.000000),\n     (-0.573390,0.025464,1.228330,-20.000002),\n    (0.000000,0.000000,0.000000,1.000000),\nscale(1.800000,1.800000,1.800000,sphere {\nmaterial={\n    diffuse=(1.000000,1.000000,0.000000);\n    ambient=(1.000000,1.000000,0.000000);\n}\n}))\ntransform(\n    (-0.000000,-0.573576,-0.819152,1.892802),\n    (0.999676,0.020859,-0.014606,-0.338748),\n     (0.025464,-0.818887,0.573390,-17.304552),\n    (0.000000,0.000000,0.000000,1.000000),\nscale(1.285714,1.285714,1.285714,sphere {\nmaterial={\n    diffuse=(1.000000,1.000000,0.000000);\n    ambient=(1.000000,1.000000,0.000000);\n}\n}))\ntransform(\n    (-0.263398,-0.529915,-0.819152,2.001108),\n    (1.117875,-0.363288,-0.014606,0.251551),\n     (-0.347818,-0.766297,0.573390,-16.349983),\n    (0.000000,0.000000,0.000000,1.000000),\nscale(0.400000,0.400000,0.400000,sphere {\nmaterial={\n    diffuse=(1.000000,1.000000,1.000000);\n    ambient=(1.000000,1.000000,1.000000);\n}\n}))\n'


def bmp(width, height, bits=24, signature=b"BM", info_size=40, offset=None, extra_info=b""):
    row = 3 * width
    row += (4 - row % 4) % 4
    pixels = bytes((x * 7 + 3) % 256 for x in range(max(row * height, 0)))
    if offset is None:
        offset = 14 + info_size
    file_header = signature + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, 0, 0, 2834, 2834, 0, 0)
    info += extra_info
    gap = b"\0" * (offset - 14 - len(info)) if offset > 14 + len(info) else b""
    return file_header + info + gap + pixels


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def png(width, height, rgba):
    """A PNG of 8-bit RGBA texels, as the export embeds its textures."""
    raw = b"".join(b"\0" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bee_gltf(animated=True, strip=False):
    """A glTF scene in the export's layout: a camera node, a body node whose children hold a
    textured, see-through and a plain mesh, two directional suns, and (animated) a LINEAR
    rotation and a STEP scale. Returns the JSON and its one binary buffer."""
    blob = bytearray()
    views, accessors = [], []

    def add(data, kind, component, count, target=None, bounds=None):
        while len(blob) % 4:
            blob.append(0)
        view = {"buffer": 0, "byteOffset": len(blob), "byteLength": len(data)}
        if target:
            view["target"] = target
        views.append(view)
        blob.extend(data)
        accessor = {"bufferView": len(views) - 1, "componentType": component, "count": count, "type": kind}
        if bounds:
            accessor["min"], accessor["max"] = bounds
        accessors.append(accessor)
        return len(accessors) - 1

    # A tetrahedron: positions, normals, texture coordinates, unsigned short indices.
    points = [(0, 1, 0), (-1, -1, 1), (1, -1, 1), (0, -1, -1)]
    normals = [(0, 1, 0), (-0.6, -0.4, 0.7), (0.6, -0.4, 0.7), (0, -0.4, -0.9)]
    uvs = [(0.5, 0), (0, 1), (1, 1), (0.5, 0.5)]
    indices = [0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2]
    position = add(struct.pack("<12f", *sum(points, ())), "VEC3", 5126, 4, 34962, ([-1, -1, -1], [1, 1, 1]))
    normal = add(struct.pack("<12f", *sum(normals, ())), "VEC3", 5126, 4, 34962)
    uv = add(struct.pack("<8f", *sum(uvs, ())), "VEC2", 5126, 4, 34962)
    index = add(struct.pack("<12H", *indices), "SCALAR", 5123, 12, 34963)
    # A quad as a strip, for the wing.
    wing = add(struct.pack("<12f", 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0), "VEC3", 5126, 4, 34962, ([0, 0, 0], [1, 1, 0]))
    wing_uv = add(struct.pack("<8f", 0, 0, 1, 0, 0, 1, 1, 1), "VEC2", 5126, 4, 34962)
    stripes = [255, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255]
    image_view = len(views)
    image = png(2, 2, stripes)
    while len(blob) % 4:
        blob.append(0)
    views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(image)})
    blob.extend(image)
    wing_primitive = {"attributes": {"POSITION": wing, "TEXCOORD_0": wing_uv}, "material": 1}
    if strip:
        wing_primitive["mode"] = 5
    else:
        wing_primitive["indices"] = add(struct.pack("<6I", 0, 1, 2, 2, 1, 3), "SCALAR", 5125, 6, 34963)
    scene = {
        "asset": {"generator": "Armaton", "version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0, 1, 5, 6]}],
        "extensionsUsed": ["KHR_lights_punctual"],
        "extensions": {"KHR_lights_punctual": {"lights": [
            {"color": [1, 1, 1], "intensity": 2145.7, "type": "directional"},
            {"color": [1, 0.9, 0.8], "intensity": 1000, "type": "directional"}]}},
        "cameras": [{"type": "perspective", "perspective": {"aspectRatio": 1.25, "yfov": 0.52, "zfar": 100, "znear": 1}}],
        "nodes": [
            {"camera": 0, "rotation": [-0.0998, 0, 0, 0.995], "translation": [0, 1, 6]},
            {"children": [2, 3, 4], "rotation": [0, 0.38, 0, 0.92]},
            {"mesh": 0, "scale": [1, 1, 1.5]},
            {"mesh": 1, "translation": [0.5, 0.8, 0]},
            {"mesh": 2, "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1]},
            {"extensions": {"KHR_lights_punctual": {"light": 0}}, "rotation": [-0.5, 0.2, 0, 0.84]},
            {"extensions": {"KHR_lights_punctual": {"light": 1}}, "rotation": [-0.3, -0.6, 0, 0.74]},
        ],
        "meshes": [
            {"primitives": [{"attributes": {"NORMAL": normal, "POSITION": position, "TEXCOORD_0": uv},
                             "indices": index, "material": 0, "mode": 4}]},
            {"primitives": [wing_primitive]},
            {"primitives": [{"attributes": {"POSITION": position}, "indices": index}]},
        ],
        "materials": [
            {"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 0, 1], "baseColorTexture": {"index": 0}, "metallicFactor": 0}},
            {"pbrMetallicRoughness": {"baseColorFactor": [0.9, 0.9, 1, 0.4], "baseColorTexture": {"index": 0}},
             "alphaMode": "BLEND", "doubleSided": True},
        ],
        "textures": [{"sampler": 0, "source": 0}],
        "samplers": [{"magFilter": 9728, "minFilter": 9728, "wrapS": 10497, "wrapT": 33648}],
        "images": [{"bufferView": image_view, "mimeType": "image/png"}],
    }
    if animated:
        times = add(struct.pack("<3f", 0, 0.5, 1), "SCALAR", 5126, 3, bounds=([0], [1]))
        turns = add(struct.pack("<12f", 0, 0, 0, 1, 0, 0.7071, 0, 0.7071, 0, 1, 0, 0), "VEC4", 5126, 3)
        scales = add(struct.pack("<9f", 1, 1, 1, 1, 2, 1, 0, 0, 0), "VEC3", 5126, 3)
        scene["animations"] = [{"channels": [{"sampler": 0, "target": {"node": 1, "path": "rotation"}},
                                             {"sampler": 1, "target": {"node": 3, "path": "scale"}}],
                                "samplers": [{"input": times, "output": turns, "interpolation": "LINEAR"},
                                             {"input": times, "output": scales, "interpolation": "STEP"}]}]
    scene["accessors"], scene["bufferViews"] = accessors, views
    scene["buffers"] = [{"byteLength": len(blob)}]
    return scene, bytes(blob)


def glb(scene, blob):
    text = json.dumps(scene, separators=(",", ":")).encode()
    text += b" " * ((4 - len(text) % 4) % 4)
    blob += b"\0" * ((4 - len(blob) % 4) % 4)
    body = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(blob), b"BIN\0") + blob
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


def gltf_text(scene, blob):
    scene = json.loads(json.dumps(scene))
    scene["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64.b64encode(blob).decode()
    return json.dumps(scene, indent=1)


def main():
    for width in (1, 2, 3, 4, 5, 17):
        write("bmp", f"valid-{width}x3.bmp", bmp(width, 3))
    write("bmp", "valid-long-info-header.bmp", bmp(3, 2, info_size=124, extra_info=b"\0" * 84))
    write("bmp", "reject-not-bm.bmp", bmp(2, 2, signature=b"MB"))
    write("bmp", "reject-8-bits.bmp", bmp(2, 2, bits=8))
    write("bmp", "reject-32-bits.bmp", bmp(2, 2, bits=32))
    write("bmp", "reject-cut-file-header.bmp", bmp(2, 2)[:10])
    write("bmp", "reject-cut-info-header.bmp", bmp(2, 2)[:40])
    write("bmp", "reject-cut-pixels.bmp", bmp(2, 2)[:-1])
    write("bmp", "reject-zero-width.bmp", bmp(0, 2))
    write("bmp", "reject-negative-height.bmp", bmp(2, 2)[:22] + struct.pack("<i", -2) + bmp(2, 2)[26:])
    write("bmp", "reject-overflow.bmp", bmp(2, 2)[:18] + struct.pack("<ii", 0x40000000, 0x40000000) + bmp(2, 2)[26:])
    write("bmp", "reject-too-wide.bmp", bmp(2, 2)[:18] + struct.pack("<i", 65536) + bmp(2, 2)[22:])
    write("bmp", "reject-offset-past-end.bmp", bmp(2, 2)[:10] + struct.pack("<I", 0xFFFFFFF0) + bmp(2, 2)[14:])

    camera = "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000\n"
    controls = "".join(f"{i} {i * 1.5 - 5:f}\n" for i in range(15))
    write("pose", "saved.pos", camera + controls)
    write("pose", "one-line.pos", (camera + controls).replace("\n", " "))
    write("pose", "stops-after-4.pos", camera + "".join(f"{i} {i:f}\n" for i in range(5)))
    write("pose", "index-15.pos", camera + "0 1.000000\n15 2.000000\n1 3.000000\n")
    write("pose", "index-minus-1.pos", camera + "0 1.000000\n-1 2.000000\n1 3.000000\n")
    write("pose", "negative-elevation.pos", "-0.500000 0 -20 0 1 2 3\n2 15.000000\n")
    write("pose", "short-camera.pos", "0.2 3.1 -20\n")
    write("pose", "text.pos", "elevation azimuth\n")
    write("pose", "empty.pos", "")

    # Ray scenes: every shape and wrapper as the writer lays them out, the start of the bee's
    # default export, and one file for each kind of refusal.
    header = ("KLV-raytracer 1.0\n\n"
              "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n"
              "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n")
    material = "material={\n    diffuse=(0.1,0.2,0.3);\n    ambient=(0.4,0.5,0.6);\n}\n"
    identity = "transform(\n    (1,0,0,0),\n    (0,1,0,0),\n     (0,0,1,0),\n    (0,0,0,1),\n"
    shapes = (identity + "scale(2,2,2,translate(0.5,0.5,0.5,box {\n" + material + "})))\n"
              + identity + "cone { height=2; bottom_radius=1; top_radius=0;\n" + material + "})\n"
              + identity + "polymesh { points=((0,0,0),(1,0,0),(0,1,0),(1,1,0)); faces=((0,1,2),(1,3,2,0));\n"
              + material + "})\n"
              + identity + "scale(1.8,1.8,1.8,sphere {\n" + material + "}))\n")
    write("scene", "every-shape.ray", header + shapes)
    write("scene", "bee-start.ray", BEE_START)
    write("scene", "no-entries.ray", header)
    write("scene", "numbers.ray", header.replace("fov=30", "fov=0x1Ep0").replace("5)", "5.0e0f)"))
    write("scene", "reject-cut.ray", (header + shapes)[:200])
    write("scene", "reject-projective.ray", header + identity.replace("(0,0,0,1)", "(0,0,1,1)") + "sphere {" + material + "})")
    write("scene", "reject-index.ray", header + "polymesh { points=((0,0,0),(1,0,0),(0,1,0)); faces=((0,1,3));" + material + "}")
    write("scene", "reject-nan.ray", header.replace("fov=30", "fov=nan"))
    write("scene", "reject-huge.ray", header.replace("fov=30", "fov=1e999"))
    write("scene", "reject-deep.ray", header + "scale(1,1,1," * 70 + "sphere {" + material + "}" + ")" * 70)
    write("scene", "overflowing-scales.ray", header + "scale(3e38,3e38,3e38," * 3 + "sphere {" + material + "}" + ")" * 3)

    # glTF scenes: the export's layout as .glb and as .gltf, still and animated, a strip, and
    # one file for each kind of refusal.
    scene, blob = bee_gltf()
    write("gltf", "animated.glb", glb(scene, blob))
    write("gltf", "animated.gltf", gltf_text(scene, blob))
    write("gltf", "still.glb", glb(*bee_gltf(animated=False)))
    write("gltf", "strip.glb", glb(*bee_gltf(animated=False, strip=True)))
    write("gltf", "reject-cut.glb", glb(scene, blob)[:600])
    write("gltf", "reject-text.gltf", "not a scene\n")
    bad = json.loads(json.dumps(scene))
    bad["meshes"][0]["primitives"][0]["indices"] = 99
    write("gltf", "reject-accessor.glb", glb(bad, blob))
    bad = json.loads(json.dumps(scene))
    bad["images"] = [{"uri": "absent.png"}]
    write("gltf", "reject-missing-image.glb", glb(bad, blob))
    bad = json.loads(json.dumps(scene))
    bad["nodes"][1]["children"] = [1]
    write("gltf", "reject-cycle.glb", glb(bad, blob))

if __name__ == "__main__":
    main()
