"""The build backend of `pip install .`: the project's own CMake builds the
module, and the wheel is packed here.

scikit-build-core is the usual bridge from pip to CMake, but it (and
nanobind) is not packaged for Debian 12 and packages cannot be downloaded on
the machines this is built on, so the backend is this file: it needs nothing
beyond Python, CMake, Ninja and pybind11 (Debian's pybind11-dev), which
scripts/setup installs.
"""

import base64
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import zipfile

NAME = "quarvel"
VERSION = "0.1.0"
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PACKAGE = os.path.join(SOURCE, "python", "quarvel")

METADATA = f"""Metadata-Version: 2.1
Name: {NAME}
Version: {VERSION}
Summary: Quarvel's software renderer: pictures, depth and face ids of meshes as NumPy arrays, without a GPU
Requires-Python: >=3.9
Requires-Dist: numpy
Provides-Extra: dask
Requires-Dist: dask; extra == "dask"
Requires-Dist: distributed; extra == "dask"
"""


def _tag():
    version = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{version}-{version}-{platform}"


def _build_folder(config_settings):
    folder = (config_settings or {}).get("build-dir") or os.environ.get("QUARVEL_WHEEL_BUILD_DIR")
    return os.path.abspath(folder or os.path.join(SOURCE, "build", "wheel"))


def _cmake(build):
    jobs = os.environ.get("QUARVEL_BUILD_JOBS", "8")
    configure = [
        "cmake", "-S", SOURCE, "-B", build, "-G", "Ninja",
        "-DCMAKE_BUILD_TYPE=Release",
        "-DQUARVEL_PYTHON=ON", "-DQUARVEL_TESTS=OFF", "-DQUARVEL_BENCH=OFF", "-DQUARVEL_DESKTOP=OFF",
        # The module is a shared object: every library it links must be position independent.
        "-DCMAKE_POSITION_INDEPENDENT_CODE=ON",
        f"-DPython3_EXECUTABLE={sys.executable}",
    ]
    subprocess.run(configure, check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", build, "-j", jobs, "--target", "_quarvel", "quarvel-import", "quarvel-import-scene",
                    "quarvel-render"],
                   check=True, stdout=sys.stderr)


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    build = _build_folder(config_settings)
    _cmake(build)
    modules = [f for f in os.listdir(build) if f.startswith("_quarvel") and f.endswith(".so")]
    if len(modules) != 1:
        raise RuntimeError(f"expected one _quarvel module in {build}, found {modules}")
    files = []      # (name in the wheel, path, executable)
    for f in sorted(os.listdir(PACKAGE)):
        if f.endswith((".py", ".pyi")) or f == "py.typed":
            files.append((f"{NAME}/{f}", os.path.join(PACKAGE, f), False))
    files.append((f"{NAME}/{modules[0]}", os.path.join(build, modules[0]), False))
    for program in ("quarvel-import", "quarvel-import-scene", "quarvel-render"):
        files.append((f"{NAME}/_bin/{program}", os.path.join(build, program), True))

    tag = _tag()
    wheel_name = f"{NAME}-{VERSION}-{tag}.whl"
    info = f"{NAME}-{VERSION}.dist-info"
    wheel_text = f"Wheel-Version: 1.0\nGenerator: quarvel_build\nRoot-Is-Purelib: false\nTag: {tag}\n"
    os.makedirs(wheel_directory, exist_ok=True)
    path = os.path.join(wheel_directory, wheel_name)
    records = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
        def add(name, data, executable=False):
            entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
            records.append(_record_line(name, data))

        for name, source, executable in files:
            with open(source, "rb") as f:
                add(name, f.read(), executable)
        add(f"{info}/METADATA", METADATA.encode())
        add(f"{info}/WHEEL", wheel_text.encode())
        records.append(f"{info}/RECORD,,")
        entry = zipfile.ZipInfo(f"{info}/RECORD", date_time=(2020, 1, 1, 0, 0, 0))
        entry.external_attr = 0o100644 << 16
        wheel.writestr(entry, "\n".join(records) + "\n")
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    import tarfile

    name = f"{NAME}-{VERSION}"
    os.makedirs(sdist_directory, exist_ok=True)
    files = subprocess.run(["git", "-C", SOURCE, "ls-files"], check=True, capture_output=True, text=True).stdout.split()
    path = os.path.join(sdist_directory, f"{name}.tar.gz")
    with tarfile.open(path, "w:gz") as sdist:
        for f in files:
            sdist.add(os.path.join(SOURCE, f), arcname=f"{name}/{f}", recursive=False)
        info = tarfile.TarInfo(f"{name}/PKG-INFO")
        data = METADATA.encode()
        info.size = len(data)
        import io

        sdist.addfile(info, io.BytesIO(data))
    return os.path.basename(path)


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []
