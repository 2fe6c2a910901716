#!/usr/bin/env python3
"""The sweep of every item a user can reach (brimfile_sweep.py) in the
states of a connected window, under icewm; brimfile_sweep.py sweeps the
states not connected under openbox."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimfile_sweep  # noqa: E402

harness.run(brimfile_sweep.journey_under("icewm", "connected"))
