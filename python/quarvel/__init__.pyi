from os import PathLike
from typing import Union

from ._quarvel import MODEL_COUNT as MODEL_COUNT
from ._quarvel import Camera as Camera
from ._quarvel import Object as Object
from ._quarvel import Picture as Picture
from ._quarvel import ReadError as ReadError
from ._quarvel import Renderer as Renderer

def load(path: Union[str, PathLike[str]]) -> Object:
    """Reads an object file; raises quarvel.ReadError naming the file and the reason."""
