"""Type stubs of quarvel's compiled module."""

from os import PathLike
from typing import Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

MODEL_COUNT: int

class ReadError(OSError):
    """An object file that cannot be read; the message names the file and why."""

class Camera:
    """Where a picture is seen from: Camera() is the program's own view."""
    def __init__(self) -> None: ...
    @staticmethod
    def look_at(eye: Sequence[float], target: Sequence[float], fov: float = 40.0, up: str = "") -> Camera:
        """Perspective camera at `eye` looking at `target` (object coordinates)."""
    @staticmethod
    def orbit(azimuth: float = 0.0, elevation: float = 0.0, fov: float = 0.0, up: str = "") -> Camera:
        """Around the fitted object from its front; fov 0: without perspective."""
    @staticmethod
    def pinhole(K: npt.ArrayLike, world_to_camera: npt.ArrayLike) -> Camera:
        """Intrinsics K (3 x 3, pixels) and an OpenCV 4 x 4 world-to-camera matrix."""

class Object:
    """A triangle mesh to draw; never changes once made."""
    def __init__(
        self,
        vertices: npt.ArrayLike,
        faces: npt.ArrayLike,
        uv: Optional[npt.ArrayLike] = None,
        colors: Optional[npt.ArrayLike] = None,
        texture: Optional[npt.ArrayLike] = None,
    ) -> None: ...
    @property
    def vertex_count(self) -> int: ...
    @property
    def face_count(self) -> int: ...
    @property
    def edge_count(self) -> int: ...
    @property
    def format(self) -> str: ...
    @property
    def bounds(self) -> Tuple[Tuple[float, float, float], Tuple[float, float, float]]: ...

class Picture:
    """What a renderer drew; its arrays are views of its own buffers."""
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def color(self) -> npt.NDArray[np.uint8]:
        """(H, W, 4) RGBA."""
    @property
    def depth(self) -> Optional[npt.NDArray[np.float32]]:
        """(H, W) camera-space depth in object units, +inf where no face is; None unless asked for."""
    @property
    def ids(self) -> Optional[npt.NDArray[np.int32]]:
        """(H, W) face index under each pixel centre, -1 where none; None unless asked for."""
    @property
    def perspective(self) -> bool: ...
    @property
    def K(self) -> npt.NDArray[np.float64]: ...
    @property
    def world_to_camera(self) -> npt.NDArray[np.float64]: ...
    def save(self, path: str) -> None:
        """Writes .png, .webp or .ppm as quarvel-render does."""

class Renderer:
    """Draws pictures with its own worker threads and buffers."""
    def __init__(self, threads: Optional[int] = None) -> None: ...
    @property
    def threads(self) -> int: ...
    def render(
        self,
        object: Object,
        width: int = 256,
        height: int = 256,
        model: int = 2,
        camera: Optional[Camera] = None,
        turn: Sequence[int] = (0, 0, 0),
        frames: int = 1,
        fit: bool = False,
        background: Optional[Sequence[int]] = None,
        transparent: bool = False,
        depth: bool = False,
        ids: bool = False,
        seed: int = 0,
        antialias: int = 1,
        up: Optional[str] = None,
        point_size: float = 0.0,
        classic_turn: Optional[Sequence[int]] = None,
        turntable: int = 0,
        turntable_frame: int = 0,
    ) -> Picture:
        """Draws `object` into a width x height picture.

        antialias: N x N samples a pixel (1..4), box-averaged; up: '+X'..'-Z',
        the axis the object stands on; point_size: model 21's dots in pixels
        (0: chosen from the picture); classic_turn: (TurnY, TurnX, TurnZ) at
        which 3DS and ASC objects keep the program's view; turntable,
        turntable_frame: frame k of N orbiting the up axis.
        """

def load(path: str, import_helper: Optional[str] = None) -> Object: ...
