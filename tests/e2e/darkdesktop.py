# SPDX-License-Identifier: GPL-3.0-or-later
"""A dark desktop palette for the real program on a private X server, as a desktop sets one: Qt's
KDE platform theme, built into Qt, reads the palette from the colour scheme in kdeglobals."""

import os

# Dark colours of the kind a dark desktop theme uses: red, green, blue.
SCHEME = """\
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=239,240,241

[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241

[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
"""


def dark_desktop_env(folder):
    """Writes the colour scheme into `folder` and returns the environment that makes a Qt
    program take it as its palette."""
    config = os.path.join(folder, "dark-desktop")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "kdeglobals"), "w") as f:
        f.write(SCHEME)
    return {"XDG_CURRENT_DESKTOP": "KDE", "KDE_SESSION_VERSION": "5", "XDG_CONFIG_HOME": config}
