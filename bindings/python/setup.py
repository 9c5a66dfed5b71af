# Builds the C interface from the library's own sources into the package,
# as a plain shared library that the package opens with ctypes: it holds no
# Python code, and so nothing of Python's to link. The command line's readers
# (imageio/, over libvips) go in with it, so that a path is read as the
# command line reads the same file.
#
# In the repository the sources are copied into csrc/ first, so that an
# sdist carries them and builds anywhere; outside it (an unpacked sdist)
# csrc/ is all there is.
import re
import shutil
import subprocess
from pathlib import Path

from setuptools import Extension, setup

# setuptools takes only paths relative to this folder.
repository = Path("../..")
copies = Path("csrc")
folders = ("include/picturetext", "picture", "library", "library/search", "imageio")
# What the readers are built with, as imageio/CMakeLists.txt finds them.
packages = ("vips", "libxml-2.0", "lcms2")


def listed_sources(root):
    """The library's sources, as every build of it reads them."""
    return [line for line in (root / "library/sources.txt").read_text().splitlines()
            if line and not line.startswith("#")]


def reader_sources(root):
    """The readers' sources: every one in imageio/ is part of them."""
    return sorted(str(source.relative_to(root)) for source in (root / "imageio").glob("*.cpp"))


def pkg_config(option):
    return subprocess.run(["pkg-config", option, *packages], check=True, capture_output=True,
                          text=True).stdout.split()


def copy_from_repository():
    shutil.rmtree(copies, ignore_errors=True)
    copies.mkdir()
    shutil.copyfile("read_picture.cpp", copies / "read_picture.cpp")
    wanted = ["CMakeLists.txt", "LICENSE", "library/sources.txt", *listed_sources(repository),
              *reader_sources(repository)]
    wanted += [str(header.relative_to(repository)) for folder in folders
               for header in sorted((repository / folder).glob("*.h"))]
    for name in wanted:
        (copies / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(repository / name, copies / name)


if (repository / "library/sources.txt").exists():
    copy_from_repository()
version = re.search(r"^project\(picture VERSION ([0-9.]+)",
                    (copies / "CMakeLists.txt").read_text(), re.MULTILINE).group(1)

library = Extension(
    "picturetext._picturetext",
    sources=[str(copies / source) for source in
             (*listed_sources(copies), *reader_sources(copies), "read_picture.cpp")],
    include_dirs=[str(copies / folder) for folder in ("include", *folders[1:])] +
    [flag[2:] for flag in pkg_config("--cflags-only-I")],
    depends=[str(header) for folder in folders for header in sorted((copies / folder).glob("*.h"))],
    define_macros=[("PICTURETEXT_VERSION", f'"{version}"')],
    extra_compile_args=["-std=c++20", "-O2", "-g0", "-fvisibility=hidden",
                        "-fvisibility-inlines-hidden"],
    extra_link_args=["-pthread", *pkg_config("--libs")],
    language="c++",
)


setup(version=version, ext_modules=[library])
