"""What the module's tests hold it to: armaton-render and armaton-trace of the same build,
run through their command lines, and the bee's textures."""

import os
import subprocess

import numpy
import pytest
from PIL import Image


def _program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} names the program to compare with (ctest sets it)")
    return path


@pytest.fixture(scope="session")
def textures():
    return _program("ARMATON_TEXTURES")


@pytest.fixture(scope="session")
def render_program(textures):
    """armaton-render with the same textures, run in a folder; its stderr is returned."""
    program = _program("ARMATON_RENDER")

    def run(*arguments, cwd):
        done = subprocess.run([program, "--textures", textures, "--quiet", *arguments], cwd=cwd,
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        return done.stderr

    return run


@pytest.fixture(scope="session")
def trace_program():
    program = _program("ARMATON_TRACE")

    def run(*arguments, cwd):
        done = subprocess.run([program, "--quiet", *arguments], cwd=cwd, capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr

    return run


def read_png(path):
    """A PNG as the module returns pictures: rows top first, RGB or RGBA."""
    with Image.open(path) as picture:
        return numpy.asarray(picture).copy()
