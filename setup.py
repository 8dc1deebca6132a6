"""Builds the Python module epd213 with the project's CMake build (see pyproject.toml).

Only the libraries and the extension are built, on the backend the build finds (the real lgpio
where liblgpio-dev is installed, the simulated board otherwise; CMAKE_ARGS="-DEPD213_LGPIO=SIM"
chooses); the package is installed from what CMake installs into python/epd213.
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
        "-DEPD213_PROGRAMS=OFF",
        "-DEPD213_INSTALL=OFF",
        "-DCMAKE_BUILD_TYPE=Release",
    ],
    zip_safe=False,
)
