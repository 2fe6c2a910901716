#!/usr/bin/env python3
"""The sweep of Tessaray's menus, context menu, toolbar, keys, sheets,
panels and windows on an anonymous FTP site, under openbox (tysweep.py says how)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysweep  # noqa: E402

harness.run(lambda j: tysweep.journey(j, "openbox", ("anonymous",)))
