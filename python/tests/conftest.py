"""Where the tests find the tool, the project's sample objects and the corpus."""

import os
import pathlib
import subprocess

import pytest

import quarvel

SOURCE = pathlib.Path(__file__).resolve().parents[2]
ASSETS = SOURCE / "assets"


@pytest.fixture(scope="session")
def render_tool():
    """quarvel-render: $QUARVEL_RENDER, else the one installed with the module."""
    tool = os.environ.get("QUARVEL_RENDER") or str(pathlib.Path(quarvel.__file__).parent / "_bin" / "quarvel-render")
    if not os.access(tool, os.X_OK):
        pytest.fail(f"quarvel-render not found at {tool}")
    return tool


def run_tool(tool, *args):
    return subprocess.run([tool, "--quiet", *map(str, args)], capture_output=True, text=True)


def corpus_files(variable, default, patterns):
    folder = pathlib.Path(os.environ.get(variable) or default)
    if not folder.is_dir():
        pytest.skip(f"no corpus at {folder} (set {variable})")
    files = sorted(f for p in patterns for f in folder.rglob(p) if f.is_file())
    if not files:
        pytest.skip(f"no corpus files in {folder}")
    return files


@pytest.fixture(scope="session")
def corpus():
    return corpus_files("QUARVEL_CORPUS_DIR", "/work/shared/corpus", ["*.3ds", "*.3DS", "*.asc"])


@pytest.fixture(scope="session")
def foreign_corpus():
    return corpus_files("QUARVEL_FOREIGN_CORPUS_DIR", "/work/shared/corpus/foreign",
                        ["*.stl", "*.ply", "*.obj", "*.off", "*.glb", "*.gltf"])
