# Builds the C interface from the repository's own sources into the package,
# as a plain shared library that the package opens with ctypes: it holds no
# Python code, and so nothing of Python's to link.
import re
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

# setuptools takes only paths relative to this folder.
root = Path("../..")
version = re.search(r"^project\(picture VERSION ([0-9.]+)",
                    (root / "CMakeLists.txt").read_text(), re.MULTILINE).group(1)

# The library's sources, as every build of it reads them.
sources = [line for line in (root / "library/sources.txt").read_text().splitlines()
           if line and not line.startswith("#")]
folders = ("include/picturetext", "picture", "library", "library/search")

library = Extension(
    "picturetext._picturetext",
    sources=[str(root / source) for source in sources],
    include_dirs=[str(root / folder) for folder in ("include", *folders[1:])],
    depends=[str(header) for folder in folders
             for header in sorted((root / folder).glob("*.h"))],
    define_macros=[("PICTURETEXT_VERSION", f'"{version}"')],
    extra_compile_args=["-std=c++20", "-O2", "-g0", "-fvisibility=hidden",
                        "-fvisibility-inlines-hidden"],
    extra_link_args=["-pthread"],
    language="c++",
)


class BuildObjectsHere(build_ext):
    """Keeps the objects in the build folder: by their paths, the sources'
    objects would land outside it."""

    def build_extensions(self):
        object_filenames = self.compiler.object_filenames
        self.compiler.object_filenames = lambda sources, strip_dir=0, output_dir="": \
            object_filenames(sources, strip_dir=1, output_dir=output_dir)
        super().build_extensions()


setup(version=version, ext_modules=[library], cmdclass={"build_ext": BuildObjectsHere})
