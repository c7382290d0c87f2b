"""What every end-to-end test of the program shares: where the programs are, waiting with a
deadline, the button layout read from the window descriptions, a real X server (Xvfb) driven
from outside, and a real terminal (tmux).

CTest puts the folder above this package on PYTHONPATH; a test imports what it needs, e.g.
``from harness.x11 import Program, XServer``.
"""
