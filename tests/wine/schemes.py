"""High-contrast colour schemes for arrays.exe under Wine, and setting them as the user's colours
before a program starts."""

# GetSysColor's indices of the colours the schemes set, by their names in the registry.
COLOUR_INDICES = {"Window": 5, "WindowFrame": 6, "WindowText": 8, "Hilight": 13, "HilightText": 14,
                  "ButtonFace": 15, "ButtonShadow": 16, "GrayText": 17, "ButtonText": 18, "ButtonHilight": 20,
                  "ButtonDkShadow": 21, "ButtonLight": 22, "HotTrackingColor": 26, "ActiveTitle": 2,
                  "InactiveTitle": 3, "TitleText": 9, "InactiveTitleText": 19, "GradientActiveTitle": 27,
                  "GradientInactiveTitle": 28}

# Schemes of the kind Windows' high-contrast themes set: one background for windows and buttons,
# their text on it, frames in the text's colour, the active caption in the selection's colours.
SCHEMES = {
    "black": {"Window": (0, 0, 0), "WindowText": (255, 255, 255), "ButtonFace": (0, 0, 0),
              "ButtonText": (255, 255, 255), "Hilight": (26, 235, 255), "HilightText": (0, 0, 0),
              "GrayText": (63, 242, 63), "WindowFrame": (255, 255, 255), "ButtonShadow": (128, 128, 128),
              "ButtonHilight": (255, 255, 255), "ButtonDkShadow": (255, 255, 255), "ButtonLight": (192, 192, 192),
              "HotTrackingColor": (255, 255, 0), "ActiveTitle": (26, 235, 255), "GradientActiveTitle": (26, 235, 255),
              "TitleText": (0, 0, 0), "InactiveTitle": (0, 0, 0), "GradientInactiveTitle": (0, 0, 0),
              "InactiveTitleText": (63, 242, 63)},
    "white": {"Window": (255, 255, 255), "WindowText": (0, 0, 0), "ButtonFace": (255, 255, 255),
              "ButtonText": (0, 0, 0), "Hilight": (55, 0, 110), "HilightText": (255, 255, 255),
              "GrayText": (96, 0, 0), "WindowFrame": (0, 0, 0), "ButtonShadow": (128, 128, 128),
              "ButtonHilight": (0, 0, 0), "ButtonDkShadow": (0, 0, 0), "ButtonLight": (192, 192, 192),
              "HotTrackingColor": (0, 0, 159), "ActiveTitle": (55, 0, 110), "GradientActiveTitle": (55, 0, 110),
              "TitleText": (255, 255, 255), "InactiveTitle": (255, 255, 255), "GradientInactiveTitle": (255, 255, 255),
              "InactiveTitleText": (96, 0, 0)},
}
USER_COLOURS = r"HKCU\Control Panel\Colors"
# Wine's copy of the session's colours, which it reads before the user's: the visual style
# fills it as the session starts.
SESSION_COLOURS = r"HKCU\Software\Wine\Temporary System Parameters\Control Panel\Colors"


def set_before_start(desktop, colours):
    """`colours` (registry names to (red, green, blue)) as the user's colours in the registry, as
    they are at logon; Wine's copy of the session's colours goes, so that the programs started
    from now on read these."""
    for name, (r, g, b) in colours.items():
        desktop.wine("reg", "add", USER_COLOURS, "/v", name, "/t", "REG_SZ", "/d", f"{r} {g} {b}", "/f")
    desktop.wine("reg", "delete", SESSION_COLOURS, "/f", check=False)
