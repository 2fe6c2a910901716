#!/usr/bin/env python3
"""Tessaray's menus read as a screen reader reads them, under icewm
(tymenus.py says what is checked)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tymenus  # noqa: E402

harness.run(lambda j: tymenus.journey(j, "icewm"))
