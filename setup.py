"""Builds the Python module epd213 with the project's CMake build (see pyproject.toml).

The libraries, the extension and the programs epd213 (the tool) and epd213-sim are built, on the
backend the build finds (the real lgpio where liblgpio-dev is installed, the simulated board
otherwise; CMAKE_ARGS="-DEPD213_LGPIO=SIM" chooses); the package is installed from what CMake
installs into python/epd213, the two programs, installed beside it, into the environment's bin/
(data files: setuptools' scripts are Python's, and the programs keep their mode).
"""

import pathlib
import re

from skbuild import setup

version = re.search(
    r"project\(epd213 VERSION ([0-9.]+)", (pathlib.Path(__file__).parent / "CMakeLists.txt").read_text()
).group(1)

setup(
    name="epd213",
    version=version,
    description="A 2.13-inch 122 x 250 black/white e-paper panel on a Raspberry Pi, from Python",
    license="see the repository",
    python_requires=">=3.8",
    packages=["epd213"],
    package_dir={"": "python"},
    package_data={"epd213": ["__init__.pyi", "py.typed"]},
    cmake_install_dir="python",
    cmake_args=[
        "-DEPD213_PYTHON=ON",
        "-DEPD213_TESTS=OFF",
        "-DEPD213_BENCHMARKS=OFF",
        "-DEPD213_TOOLS=OFF",
        "-DEPD213_EXAMPLES=OFF",
        "-DEPD213_PROGRAMS=ON",
        "-DEPD213_INSTALL=OFF",
        "-DCMAKE_BUILD_TYPE=Release",
    ],
    zip_safe=False,
)
