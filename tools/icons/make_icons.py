#!/usr/bin/env python3
"""Writes the program's icons as SVG files from the shape descriptions below.

    make_icons.py [OUT_DIR]     (default: app/resources/icons beside this tree)

Every icon is drawn on a 24 x 24 grid in one style: round-capped ink strokes 1.75 units wide, with an accent
colour for the part that says what the tool acts on. Each icon is written twice, for a light and a dark
background (NAME.svg, NAME_dark.svg), together with icons.qrc listing them. The files are committed; run
this again after changing a description.

A description is a list of parts, each "KIND:DATA":
    s  stroke the path DATA with ink          a  fill the path DATA with the accent
    f  fill the path DATA with ink            A  stroke the path DATA with the accent
    d  stroke the path DATA with ink, dashed  w  fill the path DATA with the background (a knock-out)
    g  fill the path DATA with the ink-to-accent gradient
Coordinates are SVG path data on the 24-unit grid.
"""
import os
import sys

INK = {"light": "#2b3038", "dark": "#e4e7eb"}
ACCENT = {"light": "#2f7de1", "dark": "#5ea3ff"}
PAPER = {"light": "#ffffff", "dark": "#2b2b2b"}

# Shapes shared by several icons.
ARROW_CURSOR = "M6 3 L6 18 L9.6 14.6 L12.2 20.5 L14.6 19.4 L12 13.6 L17 13.4 Z"
PENCIL = "M15.5 4.5 L19.5 8.5 L9 19 L4 20 L5 15 Z"
ERASER = "M8.5 20 L3.5 15 L13 5.5 L19.5 12 L11.5 20 Z"
GEAR = ("M12 3.2 L13.6 3.5 L14 5.6 L15.6 6.4 L17.4 5.2 L18.8 6.6 L17.6 8.4 L18.4 10 L20.5 10.4 L20.8 12 "
        "L20.5 13.6 L18.4 14 L17.6 15.6 L18.8 17.4 L17.4 18.8 L15.6 17.6 L14 18.4 L13.6 20.5 L12 20.8 L10.4 20.5 "
        "L10 18.4 L8.4 17.6 L6.6 18.8 L5.2 17.4 L6.4 15.6 L5.6 14 L3.5 13.6 L3.2 12 L3.5 10.4 L5.6 10 L6.4 8.4 "
        "L5.2 6.6 L6.6 5.2 L8.4 6.4 L10 5.6 L10.4 3.5 Z M12 9 A3 3 0 1 0 12 15 A3 3 0 1 0 12 9 Z")
SHEET = "M6 3 H14 L19 8 V21 H6 Z M14 3 V8 H19"
FOLDER = "M3 6.5 V19 H21 V8.5 H11.5 L9.5 6.5 Z"
TRASH = "M5 7 H19 M9.5 7 V4.5 H14.5 V7 M7 7 L8 20 H16 L17 7 M10.5 10.5 V16.5 M13.5 10.5 V16.5"
MAG = "M10.5 4 A6.5 6.5 0 1 0 10.5 17 A6.5 6.5 0 1 0 10.5 4 Z M15.2 15.2 L20.5 20.5"
CUBE = "M12 3 L20 7.5 V16.5 L12 21 L4 16.5 V7.5 Z M4 7.5 L12 12 L20 7.5 M12 12 V21"


def arrow(direction, double=False):
    """A chevron arrow pointing left, right, up or down; two for a large step."""
    shapes = {"left": "M14 6 L8 12 L14 18", "right": "M10 6 L16 12 L10 18",
              "up": "M6 14 L12 8 L18 14", "down": "M6 10 L12 16 L18 10"}
    shift = {"left": (-3, 0), "right": (3, 0), "up": (0, -3), "down": (0, 3)}[direction]
    if not double:
        return ["s:" + shapes[direction]]
    out = []
    for k in (-1, 1):
        dx, dy = shift[0] * k, shift[1] * k
        out.append("s:" + " ".join(
            f"{c[0]}{float(c[1:].split(' ')[0]) + dx:g} {float(c[1:].split(' ')[1]) + dy:g}"
            for c in shapes[direction].replace(" L", "|L").replace("M", "M").split("|")))
    return out


ICONS = {
    # Painting tools.
    "tool_brush": ["s:M20.5 3.5 L11.5 12.5", "s:M10.5 11.5 L12.5 13.5",
                   "a:M10.4 12.9 C8.3 12.6 6.7 14 6.4 16.2 C6.2 18 5.2 19.3 3.3 20.2 C6.5 20.9 10 20.2 11.3 18.3 "
                   "C12.3 16.8 12.2 14.6 10.4 12.9 Z"],
    "tool_eraser": ["a:M3.5 15 L8.2 10.3 L14.7 16.8 L11.5 20 L8.5 20 Z", "s:" + ERASER, "s:M14 20 H20.5"],
    "tool_dot": ["f:M4 16 H8 V20 H4 Z", "f:M8 12 H12 V16 H8 Z", "f:M12 8 H16 V12 H12 Z", "a:M16 4 H20 V8 H16 Z",
                 "s:M3.5 3.5 H9.5 M3.5 3.5 V9.5"],
    "tool_liquify": ["s:M12.5 12.2 C12.2 10.8 13.8 10.2 14.8 11.2 C16.2 12.6 15 15.4 12.3 15.4 C9.2 15.4 7.6 12.6 "
                     "8.5 9.8 C9.6 6.6 13.6 5.6 16.5 7.6 C19.6 9.8 19.4 15 16 17.2 C12.4 19.6 6.6 18.8 4 15",
                     "a:M2.5 13.2 L5.8 13.6 L3.4 16.6 Z"],
    "tool_liquify_expansion": ["a:M12 9.5 A2.5 2.5 0 1 0 12 14.5 A2.5 2.5 0 1 0 12 9.5 Z",
                               "s:M12 6 V2.8 M10.2 4.6 L12 2.8 L13.8 4.6 M12 18 V21.2 M10.2 19.4 L12 21.2 L13.8 19.4 "
                               "M6 12 H2.8 M4.6 10.2 L2.8 12 L4.6 13.8 M18 12 H21.2 M19.4 10.2 L21.2 12 L19.4 13.8"],
    "tool_liquify_push": ["s:M3 8 C6 6 8 10 11 8 M3 16 C6 14 8 18 11 16", "s:M12 12 H20.5 M17 8.5 L20.5 12 L17 15.5",
                          "a:M3 11 C6 9 8 13 11 11 V13 C8 15 6 11 3 13 Z"],
    "tool_liquify_right": ["s:M19 12 A7 7 0 1 1 12 5", "s:M10 2.5 L13 5 L10 7.5",
                           "a:M12 9.5 A2.5 2.5 0 1 0 12 14.5 A2.5 2.5 0 1 0 12 9.5 Z"],
    "tool_liquify_left": ["s:M5 12 A7 7 0 1 0 12 5", "s:M14 2.5 L11 5 L14 7.5",
                          "a:M12 9.5 A2.5 2.5 0 1 0 12 14.5 A2.5 2.5 0 1 0 12 9.5 Z"],
    "tool_move": ["s:M12 3 V21 M3 12 H21", "s:M9.5 5.5 L12 3 L14.5 5.5 M9.5 18.5 L12 21 L14.5 18.5 "
                  "M5.5 9.5 L3 12 L5.5 14.5 M18.5 9.5 L21 12 L18.5 14.5", "a:M10 10 H14 V14 H10 Z"],
    "tool_bucket": ["s:M4.5 11 L11 4.5 L18 11.5 L11.5 18 Z", "s:M8 3 L11 6",
                    "a:M4.5 11 L18 11.5 L11.5 18 Z", "a:M19.5 14 C21 16.5 21.5 17.6 21.5 18.5 A2 2 0 0 1 17.5 18.5 "
                    "C17.5 17.6 18 16.5 19.5 14 Z"],
    "tool_gradient": ["g:M3.5 6 H20.5 V18 H3.5 Z", "s:M3.5 6 H20.5 V18 H3.5 Z"],
    "tool_fill": ["a:M4 5 H20 V19 H4 Z", "s:M4 5 H20 V19 H4 Z"],
    "tool_fill_ellipse": ["a:M12 5 A8.5 7 0 1 0 12 19 A8.5 7 0 1 0 12 5 Z", "s:M12 5 A8.5 7 0 1 0 12 19 A8.5 7 0 1 0 12 5 Z"],
    "tool_fill_polygon": ["a:M12 3.5 L20.5 10 L17 20 H7 L3.5 10 Z", "s:M12 3.5 L20.5 10 L17 20 H7 L3.5 10 Z"],
    "tool_fill_lasso": ["a:M6 8 C8 3.5 17 3.5 19.5 8 C21.5 12 17 15.5 12 15.5 C8.5 15.5 4 13 6 8 Z",
                        "s:M6 8 C8 3.5 17 3.5 19.5 8 C21.5 12 17 15.5 12 15.5 C8.5 15.5 4 13 6 8 Z",
                        "s:M8 14.5 C6 16 6.5 18.5 9 19 C10.5 19.3 11 20.5 10 21.5"],
    "tool_eyedropper": ["s:M14.5 9.5 L6 18 L5 21 L3 19 L6 18", "a:M14.5 9.5 L9.5 14.5 L7 14.5 L12 9.5 Z",
                        "f:M13 7 L15.5 4.5 C16.8 3.2 18.6 3.2 19.8 4.3 C20.8 5.4 20.8 7.2 19.5 8.5 L17 11 Z",
                        "s:M12 6 L18 12"],
    "tool_hand": ["s:M8 13 V5.5 A1.5 1.5 0 0 1 11 5.5 V11 M11 10 V4 A1.5 1.5 0 0 1 14 4 V11 M14 10 V5 "
                  "A1.5 1.5 0 0 1 17 5 V12 M17 9.5 A1.5 1.5 0 0 1 20 9.5 V14 C20 18.5 17 21 13 21 C10 21 8.5 19.8 "
                  "7 17.6 L4.2 13.6 A1.5 1.5 0 0 1 6.7 11.8 L8 13.5"],
    "tool_text": ["f:M5 4 H19 V8 H17 L16.5 6.5 H13.5 V17.5 L15.5 18 V20 H8.5 V18 L10.5 17.5 V6.5 H7.5 L7 8 H5 Z"],
    "tool_operation": ["f:" + ARROW_CURSOR, "a:M15 15 H21 V21 H15 Z"],
    "tool_divide": ["s:M3.5 3.5 H20.5 V20.5 H3.5 Z", "A:M3.5 10 L20.5 14 M12 12 V20.5"],
    # Selection tools.
    "tool_select": ["d:M4 5 H20 V19 H4 Z"],
    "tool_select_ellipse": ["d:M12 5 A8.5 7 0 1 0 12 19 A8.5 7 0 1 0 12 5 Z"],
    "tool_select_polygon": ["d:M12 3.5 L20.5 10 L17 20 H7 L3.5 10 Z"],
    "tool_lasso": ["d:M6 8 C8 3.5 17 3.5 19.5 8 C21.5 12 17 15.5 12 15.5 C8.5 15.5 4 13 6 8 Z",
                   "s:M8 14.5 C6 16 6.5 18.5 9 19 C10.5 19.3 11 20.5 10 21.5"],
    "tool_magicwand": ["s:M3.5 20.5 L13.5 10.5", "a:M16.5 2.5 L17.6 5.4 L20.5 6.5 L17.6 7.6 L16.5 10.5 L15.4 7.6 "
                       "L12.5 6.5 L15.4 5.4 Z", "s:M20 12 V14 M19 13 H21 M9 3 V5 M8 4 H10"],
    "tool_selectpen": ["s:" + PENCIL, "d:M3 3.5 H11", "a:M5 15 L9 19 L4 20 Z"],
    "tool_selecteraser": ["a:M3.5 15 L8.2 10.3 L14.7 16.8 L11.5 20 L8.5 20 Z", "s:" + ERASER, "d:M3 3.5 H11"],
    # Selection modes.
    "select_new": ["a:M5 5 H19 V19 H5 Z", "s:M5 5 H19 V19 H5 Z"],
    "select_add": ["a:M3 3 H14 V14 H3 Z M10 10 H21 V21 H10 Z", "s:M3 3 H14 V10 H21 V21 H10 V14 H3 Z"],
    "select_sub": ["a:M3 3 H14 V10 H10 V14 H3 Z", "s:M3 3 H14 V14 H3 Z", "d:M10 10 H21 V21 H10 Z"],
    "select_and": ["a:M10 10 H14 V14 H10 Z", "s:M3 3 H14 V14 H3 Z M10 10 H21 V21 H10 Z"],
    # Undo, redo and the option bars' arrows.
    "icon_undo": ["s:M8 9.5 H15 A5 5 0 0 1 15 19.5 H9", "a:M3.5 9.5 L8.5 5 V14 Z"],
    "icon_redo": ["s:M16 9.5 H9 A5 5 0 0 0 9 19.5 H15", "a:M20.5 9.5 L15.5 5 V14 Z"],
    "move_left": arrow("left"), "move_right": arrow("right"), "move_up": arrow("up"), "move_down": arrow("down"),
    "move2_left": arrow("left", True), "move2_right": arrow("right", True),
    "move2_up": arrow("up", True), "move2_down": arrow("down", True),
    # Rulers (snaps).
    "snap_off": ["s:M4 18 C8 6 16 6 20 18", "s:M4 4 L20 20"],
    "snap_para": ["s:M3 9 L21 5 M3 14 L21 10 M3 19 L21 15", "A:M3 14 L21 10"],
    "snap_xy": ["s:M3 8 H21 M3 16 H21 M8 3 V21 M16 3 V21", "A:M3 8 H21 M16 3 V21"],
    "snap_four": ["s:M3 3 L21 21 M21 3 L3 21 M12 3 V21 M3 12 H21", "A:M3 3 L21 21"],
    "snap_radial": ["s:M12 12 L12 3 M12 12 L19.8 7.5 M12 12 L19.8 16.5 M12 12 L12 21 M12 12 L4.2 16.5 M12 12 L4.2 7.5",
                    "a:M12 10 A2 2 0 1 0 12 14 A2 2 0 1 0 12 10 Z"],
    "snap_circle": ["s:M12 3.5 A8.5 8.5 0 1 0 12 20.5 A8.5 8.5 0 1 0 12 3.5 Z", "A:M12 8 A4 4 0 1 0 12 16 A4 4 0 1 0 12 8 Z"],
    "snap_curve": ["s:M3.5 19 C6 5 14 4 20.5 8", "a:M2.5 18 H4.5 V20 H2.5 Z M19.5 7 H21.5 V9 H19.5 Z",
                   "A:M3.5 19 L8 7"],
    "snap_3d": ["s:M12 4 L3 20 M12 4 L21 20 M12 4 V20 M3 20 H21", "A:M7.5 12 H16.5"],
    "snap_grid": ["s:M3.5 3.5 H20.5 V20.5 H3.5 Z M9.2 3.5 V20.5 M14.8 3.5 V20.5 M3.5 9.2 H20.5 M3.5 14.8 H20.5",
                  "a:M9.2 9.2 H14.8 V14.8 H9.2 Z"],
    "snap_guide": ["s:M3.5 3.5 H20.5 V20.5 H3.5 Z", "A:M8 2 V22 M2 15 H22"],
    "snap_setting": ["f:M9 3 L10.2 3.2 L10.5 4.6 L11.6 5.2 L12.8 4.4 L13.6 5.2 L12.8 6.4 L13.4 7.5 L14.8 7.8 L15 9 "
                     "L14.8 10.2 L13.4 10.5 L12.8 11.6 L13.6 12.8 L12.8 13.6 L11.6 12.8 L10.5 13.4 L10.2 14.8 L9 15 "
                     "L7.8 14.8 L7.5 13.4 L6.4 12.8 L5.2 13.6 L4.4 12.8 L5.2 11.6 L4.6 10.5 L3.2 10.2 L3 9 L3.2 7.8 "
                     "L4.6 7.5 L5.2 6.4 L4.4 5.2 L5.2 4.4 L6.4 5.2 L7.5 4.6 L7.8 3.2 Z M9 7 A2 2 0 1 0 9 11 "
                     "A2 2 0 1 0 9 7 Z", "A:M11 21 L21 11", "A:M14 20 L13 19 M17 17 L15.5 15.5 M20 14 L19 13"],
    # Layers.
    "icon_file": ["s:" + SHEET, "A:M12.5 11 V18 M9 14.5 H16"],
    "icon_layermask": ["s:M4 4 H20 V20 H4 Z", "a:M12 7.5 A4.5 4.5 0 1 0 12 16.5 A4.5 4.5 0 1 0 12 7.5 Z"],
    "icon_folder": ["s:" + FOLDER, "A:M12 11 V17 M9 14 H15"],
    "icon_copy": ["s:M8 8 H20 V20 H8 Z", "s:M4 16 V4 H16", "A:M14 11 V17 M11 14 H17"],
    "icon_join": ["s:M4 4 H14 V10 H4 Z", "s:M10 14 H20 V20 H10 Z", "A:M9 10 V17 M6.5 14.5 L9 17 L11.5 14.5"],
    "icon_trash": ["s:" + TRASH],
    "icon_8bit": ["s:M4 4 H20 V20 H4 Z", "g:M4 12 H20 V20 H4 Z"],
    "icon_1bit": ["s:M4 4 H20 V20 H4 Z", "f:M4 12 H12 V20 H4 Z M12 4 H20 V12 H12 Z"],
    "layer_clip": ["s:M6 4 V14 A3 3 0 0 0 12 14 V8", "s:M9 8 H20 M17 5 L20 8 L17 11", "a:M4 18 H20 V20 H4 Z"],
    "layer_draft": ["s:M4 4 H20 V20 H4 Z", "d:M8 16 L16 8", "a:M14.5 6.5 L17.5 9.5 L16 11 L13 8 Z"],
    "layer_link_on": ["s:M10 14 L14 10", "s:M9.5 11 L7 13.5 A3 3 0 0 0 10.5 17 L13 14.5 "
                      "M14.5 13 L17 10.5 A3 3 0 0 0 13.5 7 L11 9.5", "A:M10 14 L14 10"],
    "layer_link_off": ["s:M9.5 11 L7 13.5 A3 3 0 0 0 10.5 17 L13 14.5 M14.5 13 L17 10.5 A3 3 0 0 0 13.5 7 L11 9.5",
                       "A:M4 4 L7 7 M20 20 L17 17"],
    "layer_lock": ["s:M8 11 V8 A4 4 0 0 1 16 8 V11", "f:M5.5 11 H18.5 V20.5 H5.5 Z", "w:M11 14 H13 V17.5 H11 Z"],
    "folder_41_close": ["f:M3 6.5 V19 H21 V8.5 H11.5 L9.5 6.5 Z", "s:M3 10 H21"],
    "folder_41_open": ["s:M3 19 V6.5 H9.5 L11.5 8.5 H18 V11", "f:M3 19 L6.5 11 H22 L18.5 19 Z"],
    # View, navigator and panels.
    "icon_zoomin": ["s:" + MAG, "A:M10.5 7.5 V13.5 M7.5 10.5 H13.5"],
    "icon_zoomout": ["s:" + MAG, "A:M7.5 10.5 H13.5"],
    "icon_zoomfit": ["s:M3.5 8.5 V3.5 H8.5 M15.5 3.5 H20.5 V8.5 M20.5 15.5 V20.5 H15.5 M8.5 20.5 H3.5 V15.5",
                     "a:M8 8 H16 V16 H8 Z"],
    "icon_rotate_left": ["s:M5 13 A7.5 7.5 0 1 0 8 7", "a:M4 4 L10.5 5.5 L5.5 10.5 Z"],
    "icon_rotate_right": ["s:M19 13 A7.5 7.5 0 1 1 16 7", "a:M20 4 L13.5 5.5 L18.5 10.5 Z"],
    "icon_reset": ["s:M12 3 A9 9 0 1 0 12 21 A9 9 0 1 0 12 3 Z", "a:M12 5 L14.5 12 H9.5 Z", "s:M12 12 V18"],
    "icon_inversion": ["s:M12 2.5 V21.5", "a:M10 5 L3 19 H10 Z", "s:M14 5 L21 19 H14 Z"],
    "icon_shop": ["s:M2.5 4 H5.5 L8 15.5 H18.5 L20.5 8 H6.5", "a:M9.5 17.5 A1.5 1.5 0 1 0 9.5 20.5 A1.5 1.5 0 1 0 9.5 17.5 Z "
                  "M17 17.5 A1.5 1.5 0 1 0 17 20.5 A1.5 1.5 0 1 0 17 17.5 Z"],
    "gear_12": ["f:" + GEAR],
    "gear_18": ["f:" + GEAR, "a:M12 10.2 A1.8 1.8 0 1 0 12 13.8 A1.8 1.8 0 1 0 12 10.2 Z"],
    "plus_18": ["s:M12 5 V19 M5 12 H19"],
    "minus_18": ["s:M5 12 H19"],
    "grad_export": ["g:M3 13 H21 V20 H3 Z", "s:M3 13 H21 V20 H3 Z", "A:M12 11 V3 M8.5 6.5 L12 3 L15.5 6.5"],
    "grad_import": ["g:M3 13 H21 V20 H3 Z", "s:M3 13 H21 V20 H3 Z", "A:M12 3 V11 M8.5 7.5 L12 11 L15.5 7.5"],
    "ref_random": ["s:M4.5 4.5 H19.5 V19.5 H4.5 Z", "f:M8.5 7 A1.5 1.5 0 1 0 8.5 10 A1.5 1.5 0 1 0 8.5 7 Z "
                   "M15.5 14 A1.5 1.5 0 1 0 15.5 17 A1.5 1.5 0 1 0 15.5 14 Z",
                   "a:M12 10.5 A1.5 1.5 0 1 0 12 13.5 A1.5 1.5 0 1 0 12 10.5 Z"],
    # Brush tip materials.
    "material_op_up": ["s:M4 15 H20 V20 H4 Z", "A:M12 12 V3 M8.5 6.5 L12 3 L15.5 6.5"],
    "material_op_down": ["s:M4 4 H20 V9 H4 Z", "A:M12 12 V21 M8.5 17.5 L12 21 L15.5 17.5"],
    "material_op_delete": ["s:M4 4 H20 V20 H4 Z", "A:M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5"],
    "material_op_rot": ["s:M6 6 H18 V18 H6 Z", "A:M20.5 9 A9 9 0 0 0 9 3.5", "a:M21.5 4 L21 10 L16 8 Z"],
    "material_op_prop": ["s:M4 6 H20 M4 12 H20 M4 18 H20", "a:M7 4 H10 V8 H7 Z M14 10 H17 V14 H14 Z M9 16 H12 V20 H9 Z"],
    # The 3D scene editor.
    "3d_add_box": ["s:" + CUBE, "A:M18.5 1.5 V6.5 M16 4 H21"],
    "3d_add_plane": ["s:M3 16 L9 8 H21 L15 16 Z", "A:M18.5 1.5 V6.5 M16 4 H21"],
    "3d_add_camera": ["s:M3 8 H15 V17 H3 Z M15 11 L21 8 V17 L15 14", "a:M6 3 A2 2 0 1 0 6 7 A2 2 0 1 0 6 3 Z "
                      "M12 3 A2 2 0 1 0 12 7 A2 2 0 1 0 12 3 Z"],
    "3d_ground": ["s:M2 18 L7 11 H22 L17 18 Z M5 14.5 H19.5 M10 11 L8 18 M15 11 L13 18", "A:M12 2.5 V8"],
    "3d_merge_canvas": ["s:" + CUBE, "a:M4 20 H20 V22 H4 Z"],
    "3d_move": ["s:M12 3 V21 M3 12 H21", "s:M9.5 5.5 L12 3 L14.5 5.5 M18.5 9.5 L21 12 L18.5 14.5",
                "a:M12 12 L4 17 L5 19.5 Z"],
    "3d_rotate": ["s:M12 7 A8.5 3.5 0 1 0 20.5 10.5", "A:M12 3 V21", "a:M21.5 6.5 L21 12 L17 9.5 Z"],
    "3d_select": ["f:" + ARROW_CURSOR, "A:M15 16 L18.5 14 L22 16 V20 L18.5 22 L15 20 Z"],
    "obj3d_x": ["s:M4 20 V4 M4 20 L20 20", "A:M4 20 H21 M18 17 L21 20 L18 23", "s:M14 6 L20 14 M20 6 L14 14"],
    "obj3d_y": ["s:M4 20 H20", "A:M4 21 V3 M1 6 L4 3 L7 6", "s:M12 5 L15 9 L18 5 M15 9 V14"],
    "obj3d_z": ["s:M4 20 H20 M4 20 V4", "A:M4 20 L16 8 M12 8 H16 V12", "s:M14 15 H20 L14 21 H20"],
    # Pen APIs.
    "api_tabletpc": ["s:M3 5 H21 V17 H3 Z M9 21 H15 M12 17 V21", "a:M15 7 L17 9 L11 15 L9 15.5 L9.5 13.5 Z"],
    "api_wintab": ["s:M3 6 H21 V19 H3 Z", "A:M6 9 H18 V16 H6 Z", "f:M17 2 L19 4 L14 9 L12 9.5 L12.5 7.5 Z"],
    "api_touch_wintab": ["s:M3 6 H21 V19 H3 Z", "s:M12 14 V10 A1.5 1.5 0 0 1 15 10 V15 M15 12.5 A1.5 1.5 0 0 1 18 12.5 V17",
                         "a:M7.5 9 A2.5 2.5 0 1 0 7.5 14 A2.5 2.5 0 1 0 7.5 9 Z"],
    # The canvas's curve-align buttons.
    "curve_close": ["s:M4 17 C6 6 18 6 20 17", "A:M4 17 H20", "a:M2.5 15.5 H5.5 V18.5 H2.5 Z M18.5 15.5 H21.5 V18.5 H18.5 Z"],
    "curve_mirror": ["s:M11 4 C4 6 4 18 11 20", "s:M13 4 C20 6 20 18 13 20", "A:M12 2 V22"],
    "curve_updown": ["s:M3 12 C7 4 11 4 12 12 C13 20 17 20 21 12", "A:M12 3 V9 M9.5 6 L12 3 L14.5 6 "
                     "M12 21 V15 M9.5 18 L12 21 L14.5 18"],
    "curve_rotate": ["s:M5 16 C8 8 14 8 17 12", "A:M19 19 A8 8 0 0 1 7 20", "a:M5 17 L8.5 22 L9.5 17.5 Z"],
}


def part(kind, data, ink, accent, paper):
    """One part of an icon: a path stroked or filled as its kind says."""
    line = 'fill="none" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round"'
    paints = {
        "s": f'{line} stroke="{ink}"',
        "A": f'{line} stroke="{accent}"',
        "d": f'{line} stroke="{ink}" stroke-dasharray="2.6 2.4"',
        "a": f'fill="{accent}"',
        "f": f'fill="{ink}" fill-rule="evenodd"',
        "w": f'fill="{paper}"',
        "g": 'fill="url(#g)"',
    }
    if kind not in paints:
        raise SystemExit(f"unknown part {kind}")
    return f'<path d="{data}" {paints[kind]}/>'


def svg(parts, theme):
    ink, accent, paper = INK[theme], ACCENT[theme], PAPER[theme]
    body = []
    uses_gradient = any(p.startswith("g:") for p in parts)
    if uses_gradient:
        body.append(f'<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="{paper}"/>'
                    f'<stop offset="1" stop-color="{accent}"/></linearGradient></defs>')
    for p in parts:
        kind, data = p.split(":", 1)
        body.append(part(kind, data, ink, accent, paper))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">' + "".join(body) +
            "</svg>\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "app", "resources", "icons")
    os.makedirs(out, exist_ok=True)
    names = []
    for name, parts in sorted(ICONS.items()):
        for theme, suffix in (("light", ""), ("dark", "_dark")):
            with open(os.path.join(out, name + suffix + ".svg"), "w", encoding="utf-8", newline="\n") as f:
                f.write(svg(parts, theme))
            names.append(name + suffix + ".svg")
    with open(os.path.join(out, "icons.qrc"), "w", encoding="utf-8", newline="\n") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/icons">\n')
        for n in names:
            f.write(f"    <file>{n}</file>\n")
        f.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
