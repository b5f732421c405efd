"""The articulated bee of Armaton: poses, animations, offscreen pictures, glTF scenes and
ray-traced pictures."""

import os
from typing import Iterator, Literal, Optional, Sequence, Tuple, Union

import numpy
import numpy.typing

__version__: str

# (name, minimum, maximum, start) for each of the fifteen controls, in control order.
CONTROLS: Tuple[Tuple[str, float, float, float], ...]

_Path = Union[str, os.PathLike]
_Picture = numpy.typing.NDArray[numpy.uint8]
_Camera = Tuple[float, float, float, float, float, float, float]

class Pose:
    """The bee's fifteen controls and the camera's seven numbers."""

    controls: list[float]
    camera: _Camera
    def __init__(self) -> None: ...
    def __getitem__(self, name: str) -> float: ...
    def __setitem__(self, name: str, value: float) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...
    def copy(self) -> Pose: ...
    def __copy__(self) -> Pose: ...
    def __deepcopy__(self, memo: dict) -> Pose: ...
    @staticmethod
    def read(path: _Path) -> Pose: ...
    def write(self, path: _Path) -> None: ...

class Animation:
    """Keys at frames; each channel (a control, or the camera) goes through its own keys."""

    fps: int
    @property
    def keys(self) -> list[int]: ...
    def __init__(self) -> None: ...
    @staticmethod
    def read(path: _Path) -> Animation: ...
    def write(self, path: _Path) -> None: ...
    def set_key(
        self,
        frame: int,
        pose: Pose,
        mode: Literal["smooth", "linear", "hold"] = "smooth",
        controls: Optional[Sequence[str]] = None,
    ) -> None: ...
    def pose_at(self, frame: int, start: Pose = ...) -> Pose: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...

class Renderer:
    """One offscreen GL context drawing the bee as armaton-render does."""

    class Frames(Iterator[Tuple[int, _Picture]]):
        def __iter__(self) -> Renderer.Frames: ...
        def __next__(self) -> Tuple[int, _Picture]: ...

    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    def __init__(
        self,
        width: int,
        height: int,
        textures: Optional[_Path] = None,
        quality: Literal["high", "medium", "low", "poor"] = "medium",
        mode: Literal["normal", "flat", "wireframe"] = "normal",
        samples: Literal[1, 2, 4, 8, 16] = 1,
        background: Union[str, Tuple[int, int, int]] = "black",
    ) -> None: ...
    def render(self, pose: Pose) -> _Picture: ...
    def render_animation(
        self, animation: Animation, frames: Optional[Sequence[int]] = None, start: Optional[Pose] = None
    ) -> Renderer.Frames: ...
    def export_gltf(
        self,
        pose_or_animation: Union[Pose, Animation],
        path: _Path,
        frames: Optional[Sequence[int]] = None,
        fps: Optional[int] = None,
        start: Optional[Pose] = None,
    ) -> None: ...
    def dataset(
        self,
        folder: _Path,
        pose_or_animation: Union[Pose, Animation],
        frames: Optional[Sequence[int]] = None,
        start: Optional[Pose] = None,
    ) -> None: ...

def trace(scene_path: _Path, width: int, height: int, samples: int = 16, threads: int = 0) -> _Picture: ...
