"""Quarvel's software renderer as a library.

    import quarvel
    teapot = quarvel.load("teapot.3ds")
    renderer = quarvel.Renderer()
    picture = renderer.render(teapot, 256, 256, model=15, fit=True, depth=True, ids=True)
    picture.color   # (256, 256, 4) uint8
    picture.depth   # (256, 256) float32, +inf where no face is
    picture.ids     # (256, 256) int32, -1 where no face is
    picture.save("teapot.png")

Objects come from files (quarvel.load) or NumPy arrays (quarvel.Object);
quarvel.batch maps files to pictures over Dask.
"""

import os as _os

from ._quarvel import MODEL_COUNT, Camera, Object, Picture, ReadError, Renderer
from ._quarvel import load as _load

__all__ = ["Camera", "MODEL_COUNT", "Object", "Picture", "ReadError", "Renderer", "load"]

# The import child that parses foreign mesh files ships inside the package.
_HELPER = _os.path.join(_os.path.dirname(__file__), "_bin", "quarvel-import")


def load(path):
    """Reads an object file: 3DS, ASC, or a foreign mesh (STL, PLY, OFF, OBJ,
    glTF/GLB and the other formats assimp reads), which is parsed in an
    isolated child process with memory and time limits.

    Raises quarvel.ReadError naming the file and the reason.
    """
    path = _os.fspath(path)
    return _load(path, _HELPER if _os.access(_HELPER, _os.X_OK) else None)
