"""import armaton through the built module, held to armaton-render's and armaton-trace's own
files of the same poses and options."""

import ast
import os
import pathlib
import subprocess
import sys
import textwrap
import threading
import time
import warnings

import numpy
import pytest

import armaton
from conftest import read_png

CONTROL_NAMES = [row[0] for row in armaton.CONTROLS]


def posed(**values):
    """A pose with some controls set by their names (underscores for spaces)."""
    pose = armaton.Pose()
    for name, value in values.items():
        pose[name.replace("_", " ")] = value
    return pose


def through_file(pose, path):
    """The pose saved for armaton-render, as the file holds it: the camera's numbers in six
    decimals move the picture's edges by a pixel here and there."""
    pose.write(path)
    return armaton.Pose.read(path)


# ---- Poses and animations ----


def test_controls_and_the_starting_pose():
    assert len(armaton.CONTROLS) == 15
    assert CONTROL_NAMES[0] == "Body Rotate" and CONTROL_NAMES[-1] == "Mood"
    for name, low, high, start in armaton.CONTROLS:
        assert low < high, name
    pose = armaton.Pose()
    assert pose.controls == [row[3] for row in armaton.CONTROLS]
    assert pose["Sting Vertical"] == 15  # starts beyond its maximum, as the slider does
    assert len(pose.camera) == 7


def test_pose_by_name_list_and_camera():
    pose = armaton.Pose()
    pose["Head Rotate"] = 30
    assert pose.controls[CONTROL_NAMES.index("Head Rotate")] == 30
    assert pose != armaton.Pose()
    twin = pose.copy()
    assert twin == pose
    twin["Mood"] = 2
    assert twin != pose and pose["Mood"] == 0
    pose.camera = (0.5, 1.0, -12.0, 0.0, 1.0, 2.0, 3.0)
    assert pose.camera == (0.5, 1.0, -12.0, 0.0, 1.0, 2.0, 3.0)
    values = list(range(15))
    pose.controls = values
    assert pose.controls == values


@pytest.mark.parametrize("change, error", [
    (lambda p: p.__setitem__("Tail", 1), KeyError),
    (lambda p: p["Tail"], KeyError),
    (lambda p: setattr(p, "controls", [0] * 14), ValueError),
    (lambda p: setattr(p, "camera", (0, 0, 0)), ValueError),
])
def test_pose_refuses_what_it_cannot_hold(change, error):
    with pytest.raises(error):
        change(armaton.Pose())


def test_pose_file_round_trip_and_armaton_render_reads_it(tmp_path, render_program):
    pose = posed(Head_Rotate=30.5, Left_Wing=7, Sting_Horizontal=-3)
    pose.camera = (0.25, 3.0, -18.0, 0.0, 0.5, 0.0, -0.5)
    pose.write(tmp_path / "mine.pos")
    assert armaton.Pose.read(tmp_path / "mine.pos") == pose
    # armaton-render reads it and writes the pose of its frame back.
    render_program("--pose", "mine.pos", "-o", "theirs.pos", cwd=tmp_path)
    assert armaton.Pose.read(str(tmp_path / "theirs.pos")) == pose


def test_a_pose_file_naming_some_controls_keeps_the_others(tmp_path):
    (tmp_path / "some.pos").write_text("0.1 3.0 -15 0 0 0 0\n1 20\n14 3\n")
    pose = armaton.Pose.read(tmp_path / "some.pos")
    start = armaton.Pose()
    assert pose["Head Rotate"] == 20 and pose["Mood"] == 3
    assert [pose[n] for n in CONTROL_NAMES[2:14]] == [start[n] for n in CONTROL_NAMES[2:14]]
    assert pose.camera[2] == -15


def test_keys_modes_channels_and_file_round_trip(tmp_path):
    animation = armaton.Animation()
    assert animation.keys == [] and animation.fps == 40
    animation.set_key(1, armaton.Pose())
    animation.set_key(21, posed(Head_Rotate=40, Body_Rotate=90), mode="linear", controls=["Head Rotate"])
    animation.set_key(11, posed(Head_Rotate=-40), mode="hold")
    assert animation.keys == [1, 11, 21]
    # Keyed only in Head Rotate: the body keeps its one key.
    assert animation.pose_at(30)["Body Rotate"] == armaton.Pose()["Body Rotate"]
    assert animation.pose_at(30)["Head Rotate"] == 40
    assert animation.pose_at(15)["Head Rotate"] == -40  # held from frame 11
    animation.fps = 24
    animation.write(tmp_path / "a.anim")
    again = armaton.Animation.read(tmp_path / "a.anim")
    assert again == animation and again.fps == 24
    with pytest.raises(ValueError, match="smooth, linear or hold"):
        animation.set_key(2, armaton.Pose(), mode="bouncy")
    with pytest.raises(KeyError):
        animation.set_key(2, armaton.Pose(), controls=["Tail"])


def test_pose_at_is_the_pose_armaton_render_draws_at_each_frame(tmp_path, render_program):
    animation = armaton.Animation()
    animation.set_key(1, posed(Head_Rotate=-30, Left_Wing=2))
    camera_turned = posed(Head_Rotate=45, Left_Wing=9)
    camera_turned.camera = (0.4, 2.5, -25.0, 0.0, 0.0, 1.0, 0.0)
    animation.set_key(9, camera_turned, mode="linear")
    animation.set_key(17, posed(Head_Rotate=10), controls=["Head Rotate"])
    animation.write(tmp_path / "a.anim")
    start = posed(Sting_Horizontal=5)
    start.write(tmp_path / "start.pos")
    render_program("--pose", "start.pos", "--keys", "a.anim", "--frames", "1-20x3", "-o", "f_##.pos", cwd=tmp_path)
    for frame in range(1, 21, 3):
        assert animation.pose_at(frame, start) == armaton.Pose.read(tmp_path / f"f_{frame:02}.pos"), frame


# ---- Pictures ----

# (size, Renderer options, pose): each drawn here and by armaton-render with the same options.
PICTURES = [
    ((64, 48), {}, {}),
    ((90, 60), {"quality": "low", "mode": "flat"}, {"Head_Rotate": 40, "Mood": 1}),
    ((80, 80), {"quality": "high", "mode": "wireframe"}, {"Body_Rotate": 120, "Mood": 3}),
    ((70, 50), {"samples": 4, "background": "transparent"}, {"Mood": 2, "Left_Wing": 8}),
    ((61, 47), {"background": (30, 60, 90), "quality": "poor"}, {"Lower_Front_Left_Leg": 50}),
]


def render_options(size, options):
    arguments = ["--size", f"{size[0]}x{size[1]}"]
    for name, value in options.items():
        if name == "background" and not isinstance(value, str):
            value = ",".join(map(str, value))
        arguments += [f"--{name}", str(value)]
    return arguments


@pytest.mark.parametrize("size, options, values", PICTURES)
def test_render_is_armaton_renders_png_pixel_for_pixel(tmp_path, textures, render_program, size, options, values):
    pose = through_file(posed(**values), tmp_path / "pose.pos")
    render_program("--pose", "pose.pos", *render_options(size, options), "-o", "bee.png", cwd=tmp_path)
    picture = armaton.Renderer(*size, textures=textures, **options).render(pose)
    expected = read_png(tmp_path / "bee.png")
    assert picture.dtype == numpy.uint8
    assert picture.shape == expected.shape == (size[1], size[0], 4 if options.get("background") == "transparent" else 3)
    assert numpy.array_equal(picture, expected)


def test_renderers_side_by_side_each_draw_their_own(tmp_path, textures, render_program):
    """Two Renderers of other sizes and modes, drawing in turns, each as armaton-render."""
    first = armaton.Renderer(64, 48, textures=textures)
    second = armaton.Renderer(80, 80, textures=textures, mode="wireframe", quality="high")
    poses = [through_file(posed(Head_Rotate=h, Mood=m), tmp_path / f"p{k}.pos")
             for k, (h, m) in enumerate(((0, 0), (50, 1), (-50, 3)))]
    for k in range(len(poses)):
        render_program("--pose", f"p{k}.pos", "--size", "64x48", "-o", f"a{k}.png", cwd=tmp_path)
        render_program("--pose", f"p{k}.pos", "--size", "80x80", "--mode", "wireframe", "--quality", "high",
                       "-o", f"b{k}.png", cwd=tmp_path)
    for k, pose in enumerate(poses):
        assert numpy.array_equal(first.render(pose), read_png(tmp_path / f"a{k}.png")), k
        assert numpy.array_equal(second.render(pose), read_png(tmp_path / f"b{k}.png")), k
    del first  # the other keeps its context, textures and framebuffers
    assert numpy.array_equal(second.render(poses[0]), read_png(tmp_path / "b0.png"))


def test_render_animation_is_armaton_render_keys(tmp_path, textures, render_program):
    animation = armaton.Animation()
    animation.set_key(1, posed(Head_Rotate=-40))
    animation.set_key(7, posed(Head_Rotate=40, Body_Rotate=0, Mood=1))
    animation.write(tmp_path / "a.anim")
    render_program("--keys", "a.anim", "--size", "48x40", "--frames", "2,5-7", "-o", "f_#.png", cwd=tmp_path)
    frames = armaton.Renderer(48, 40, textures=textures).render_animation(animation, [2, 5, 6, 7])
    seen = []
    for frame, picture in frames:
        assert numpy.array_equal(picture, read_png(tmp_path / f"f_{frame}.png")), frame
        seen.append(frame)
    assert seen == [2, 5, 6, 7]
    every = [frame for frame, _ in armaton.Renderer(8, 8, textures=textures).render_animation(animation)]
    assert every == list(range(1, 8))


@pytest.mark.parametrize("kind", ["glb", "gltf"])
def test_export_gltf_is_byte_for_byte_armaton_renders(tmp_path, textures, render_program, kind):
    pose = through_file(posed(Head_Rotate=25, Mood=2), tmp_path / "pose.pos")
    animation = armaton.Animation()
    animation.set_key(1, armaton.Pose())
    animation.set_key(5, posed(Left_Wing=10, Body_Rotate=30))
    animation.fps = 20
    animation.write(tmp_path / "a.anim")
    # The camera's aspect is the picture's.
    same = ["--quality", "low", "--size", "32x24"]
    render_program("--pose", "pose.pos", *same, "-o", f"pose.{kind}", cwd=tmp_path)
    render_program("--keys", "a.anim", *same, "-o", f"anim.{kind}", cwd=tmp_path)
    render_program("--keys", "a.anim", *same, "--frames", "2-4", "--fps", "10", "-o", f"part.{kind}", cwd=tmp_path)
    renderer = armaton.Renderer(32, 24, textures=textures, quality="low")
    renderer.export_gltf(pose, tmp_path / f"mine_pose.{kind}")
    renderer.export_gltf(animation, tmp_path / f"mine_anim.{kind}")
    renderer.export_gltf(animation, str(tmp_path / f"mine_part.{kind}"), frames=range(2, 5), fps=10)
    for name in ("pose", "anim", "part"):
        assert (tmp_path / f"mine_{name}.{kind}").read_bytes() == (tmp_path / f"{name}.{kind}").read_bytes(), name


def _files(folder):
    return {str(path.relative_to(folder)): path.read_bytes() for path in sorted(folder.rglob("*")) if path.is_file()}


def test_dataset_is_armaton_renders_byte_for_byte(tmp_path, textures, render_program):
    pose = through_file(posed(Head_Rotate=-20, Mood=3), tmp_path / "pose.pos")
    animation = armaton.Animation()
    animation.set_key(1, armaton.Pose())
    animation.set_key(4, posed(Body_Rotate=60, Mood=1))
    animation.write(tmp_path / "a.anim")
    render_program("--pose", "pose.pos", "--size", "48x36", "--dataset", "theirs_pose", cwd=tmp_path)
    render_program("--keys", "a.anim", "--size", "48x36", "--frames", "2-4", "--dataset", "theirs_keys", cwd=tmp_path)
    renderer = armaton.Renderer(48, 36, textures=textures)
    renderer.dataset(tmp_path / "mine_pose", pose)
    renderer.dataset(tmp_path / "mine_keys", animation, frames=[2, 3, 4])
    for name in ("pose", "keys"):
        mine, theirs = _files(tmp_path / f"mine_{name}"), _files(tmp_path / f"theirs_{name}")
        assert len(theirs) > 4 and "annotations.json" in theirs
        assert mine.keys() == theirs.keys(), name
        for file in theirs:
            assert mine[file] == theirs[file], (name, file)


def test_trace_is_armaton_traces_picture(tmp_path, render_program, trace_program):
    posed(Head_Rotate=20).write(tmp_path / "pose.pos")
    render_program("--pose", "pose.pos", "-o", "bee.ray", cwd=tmp_path)
    trace_program("--size", "40x30", "--samples", "4", "bee.ray", "-o", "bee.png", cwd=tmp_path)
    picture = armaton.trace(tmp_path / "bee.ray", 40, 30, samples=4, threads=2)
    assert picture.shape == (30, 40, 3)
    assert numpy.array_equal(picture, read_png(tmp_path / "bee.png"))


def test_missing_textures_warn_and_the_bee_is_drawn_without_them(tmp_path, textures):
    with pytest.warns(RuntimeWarning, match="bee.bmp"):
        bare = armaton.Renderer(40, 30, textures=tmp_path).render(armaton.Pose())
    textured = armaton.Renderer(40, 30, textures=textures).render(armaton.Pose())
    assert bare.any() and not numpy.array_equal(bare, textured)


# ---- Errors ----


def test_malformed_and_missing_files_raise_located_errors(tmp_path):
    (tmp_path / "bad.anim").write_text("armaton-animation 1\nfps 40\nkey 1 smooth\ncamera 1 2 three\n")
    (tmp_path / "bad.pos").write_text("0.2 3.14 -20\n")
    (tmp_path / "bad.ray").write_text("KLV-raytracer 1.0\ncamera { position = (0, 0, 1;\n")
    cases = [
        (lambda: armaton.Animation.read(tmp_path / "bad.anim"), ValueError, r"bad\.anim:4: expected"),
        (lambda: armaton.Pose.read(tmp_path / "bad.pos"), ValueError, r"bad\.pos: .*camera's seven numbers"),
        (lambda: armaton.trace(tmp_path / "bad.ray", 8, 8), ValueError, r"bad\.ray:2:\d+: "),
        (lambda: armaton.Animation.read(tmp_path / "none.anim"), FileNotFoundError, "none.anim"),
        (lambda: armaton.Pose.read(tmp_path / "none.pos"), FileNotFoundError, "none.pos"),
        (lambda: armaton.trace(tmp_path / "none.ray", 8, 8), FileNotFoundError, "none.ray"),
        (lambda: armaton.Pose.read(tmp_path), IsADirectoryError, ""),
        (lambda: armaton.Pose.read("/dev/null"), OSError, "not a regular file"),
        (lambda: armaton.Pose().write(tmp_path / "no" / "x.pos"), OSError, r"no/x\.pos"),
        (lambda: armaton.Animation().write(tmp_path / "no" / "x.anim"), OSError, r"no/x\.anim"),
    ]
    for call, error, message in cases:
        with pytest.raises(error, match=message):
            call()


@pytest.mark.parametrize("arguments, message", [
    ({"width": 0}, "width is from 1"),
    ({"height": 9000}, "height is from 1"),
    ({"quality": "best"}, "quality is one of high"),
    ({"mode": "solid"}, "mode is one of normal"),
    ({"samples": 3}, "samples is 1, 2, 4, 8 or 16"),
    ({"background": "purple"}, "background"),
    ({"background": (1, 2, 300)}, "background"),
])
def test_renderer_refuses_bad_options(textures, arguments, message):
    given = {"width": 16, "height": 16, "textures": textures, **arguments}
    with pytest.raises(ValueError, match=message):
        armaton.Renderer(**given)


def test_renderer_refusals_of_paths_and_frames(tmp_path, textures):
    with pytest.raises(FileNotFoundError):
        armaton.Renderer(16, 16, textures=tmp_path / "nowhere")
    renderer = armaton.Renderer(16, 16, textures=textures)
    animation = armaton.Animation()
    animation.set_key(3, armaton.Pose())
    for call, message in [
        (lambda: renderer.export_gltf(armaton.Pose(), tmp_path / "bee.obj"), r"\.glb or \.gltf"),
        (lambda: renderer.export_gltf(armaton.Animation(), tmp_path / "bee.glb"), "no keys"),
        (lambda: renderer.export_gltf(armaton.Pose(), tmp_path / "bee.glb", frames=[1]), "one frame"),
        (lambda: renderer.export_gltf(animation, tmp_path / "bee.glb", fps=0), "fps"),
        (lambda: list(renderer.render_animation(animation, [0])), "frames are from 1"),
    ]:
        with pytest.raises(ValueError, match=message):
            call()
    with pytest.raises(OSError, match="bee.glb"):
        renderer.export_gltf(armaton.Pose(), tmp_path / "no" / "bee.glb")


def test_nothing_reaches_stderr(tmp_path, textures):
    """Not even from the GL driver or the readers: the file descriptor itself is checked."""
    (tmp_path / "bad.anim").write_text("armaton-animation 1\nfps nine\n")
    script = textwrap.dedent(f"""
        import armaton
        r = armaton.Renderer(32, 24, textures={str(textures)!r}, samples=4, background="transparent")
        r.render(armaton.Pose())
        r.export_gltf(armaton.Pose(), {str(tmp_path / "x.glb")!r})
        for bad in (lambda: armaton.Animation.read({str(tmp_path / "bad.anim")!r}),
                    lambda: armaton.Pose.read({str(tmp_path / "none.pos")!r})):
            try:
                bad()
            except (ValueError, OSError):
                pass
        print("done")
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, PYTHONWARNINGS="error"))
    assert done.stdout == "done\n", done.stderr
    assert done.stderr == ""


def _runs_beside(work):
    """How often this thread ran Python code while work() ran in another thread, counted
    only well inside each call (a few of the interpreter's switch intervals from either
    end): none when the calls hold the GIL. The work is repeated until its calls have lasted
    long enough to tell; the switch interval is made short meanwhile, so that the calls of a
    fast machine are long enough too."""
    previous = sys.getswitchinterval()
    sys.setswitchinterval(0.001)
    try:
        margin = 4 * sys.getswitchinterval()
        spans, stop, inside = [], threading.Event(), [0.0]
        deadline = time.monotonic() + 60

        def worker():
            try:
                while inside[0] < 0.3 and time.monotonic() < deadline:
                    begin = time.monotonic()
                    work()
                    spans.append((begin, time.monotonic()))
                    inside[0] += max(0.0, spans[-1][1] - begin - 2 * margin)
            finally:
                stop.set()

        ticks = []
        thread = threading.Thread(target=worker)
        thread.start()
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.001)
        thread.join()
        assert inside[0] >= 0.3, "the work failed, or its calls were too short to tell"
        return sum(1 for t in ticks for begin, end in spans if begin + margin < t < end - margin)
    finally:
        sys.setswitchinterval(previous)


def test_drawing_and_tracing_release_the_gil(tmp_path, textures, render_program):
    render_program("-o", "bee.ray", cwd=tmp_path)
    big = armaton.Renderer(1024, 768, textures=textures, samples=16, quality="high")
    assert _runs_beside(lambda: big.render(armaton.Pose())) > 5
    assert _runs_beside(lambda: armaton.trace(tmp_path / "bee.ray", 320, 240, samples=16, threads=1)) > 5


# ---- The module as a user meets it ----


def test_every_name_has_its_docstring_and_its_type_hint():
    stub = ast.parse(pathlib.Path(armaton.__file__).with_name("armaton.pyi").read_text())
    hinted = {node.name for node in stub.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    hinted |= {node.target.id for node in stub.body if isinstance(node, ast.AnnAssign)}
    hinted = {name for name in hinted if not name.startswith("_")}
    public = {name for name in dir(armaton) if not name.startswith("_")}
    assert public == hinted
    for name in ("Pose", "Animation", "Renderer", "trace"):
        assert getattr(armaton, name).__doc__, name
    for cls in (armaton.Pose, armaton.Animation, armaton.Renderer):
        stubbed = next(node for node in stub.body if isinstance(node, ast.ClassDef) and node.name == cls.__name__)
        members = {n.name for n in stubbed.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
        members |= {n.target.id for n in stubbed.body if isinstance(n, ast.AnnAssign)}
        own = {name for name in vars(cls) if not name.startswith("_")}
        assert own <= members, (cls.__name__, own - members)
