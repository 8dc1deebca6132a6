# What the Python module needs (the optional part EPD213_PYTHON): an interpreter with its
# headers, and pybind11's CMake package (python3-dev, pybind11-dev). Sets Epd213Python_FOUND.
#
# The interpreter is the one Python_EXECUTABLE names. Left unset outside a virtual environment,
# it is the system's /usr/bin/python3 where there is one: the Python that Debian's and Raspberry
# Pi OS's packages (python3-pil, python3-numpy, python3-pytest) belong to, even when another
# python3 comes first on PATH (pyenv, a hand-built one).
if(NOT Python_EXECUTABLE AND NOT DEFINED ENV{VIRTUAL_ENV} AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the module is built for")
endif()
find_package(Python 3.8 QUIET COMPONENTS Interpreter Development.Module)
if(Python_FOUND)
  find_package(pybind11 2.6 CONFIG QUIET)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Epd213Python REQUIRED_VARS Python_FOUND pybind11_FOUND)
