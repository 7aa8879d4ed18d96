# Prints what an independent PSD reader sees in files, as a JSON list: the header, the layer tree with each
# layer's name, box, opacity, blend key, flags, mask and pixels (RGBA, hexadecimal), and the merged image.
import json
import sys

from psd_tools import PSDImage
from psd_tools.constants import Tag


def pixels(image):
    if image is None:
        return None
    return {"mode": image.mode, "size": list(image.size), "hex": image.convert("RGBA").tobytes().hex()}


def layer_info(layer):
    record = layer._record
    info = {
        "name": layer.name,
        "group": layer.is_group(),
        "box": list(layer.bbox),
        "opacity": layer.opacity,
        "blend": record.blend_mode.value.decode("latin-1"),
        "mode": record.blend_mode.name,
        "clipping": bool(layer.clipping_layer),
        "protected": bool(record.flags.transparency_protected),
        "hidden": not record.flags.visible,
    }
    divider = record.tagged_blocks.get_data(Tag.SECTION_DIVIDER_SETTING) if record.tagged_blocks else None
    if divider is not None:
        info["section"] = int(divider.kind.value)
    if layer.mask is not None and layer.has_mask():
        m = layer.mask
        info["mask"] = {"box": [m.left, m.top, m.right, m.bottom], "disabled": bool(m.disabled),
                        "relative": bool(m._data.flags.pos_relative_to_layer) if hasattr(m, "_data") else None,
                        "default": m.background_color,
                        "pixels": pixels(m.topil()) if m.width > 0 and m.height > 0 else None}
    if layer.is_group():
        info["children"] = [layer_info(child) for child in layer]
    elif layer.width > 0 and layer.height > 0:
        info["pixels"] = pixels(layer.topil())
    return info


def describe(path, merged):
    psd = PSDImage.open(path)
    out = {
        "channels": psd.channels,
        "depth": psd.depth,
        "mode": int(psd.color_mode.value),
        "size": [psd.width, psd.height],
        "resources": sorted(int(k) for k in psd.image_resources.keys()),
        "layers": [layer_info(layer) for layer in psd],
    }
    if merged:
        out["merged"] = pixels(psd.topil())
    return out


def main():
    # Arguments: [--merged] file...; one JSON list with one entry per file.
    args = sys.argv[1:]
    merged = bool(args) and args[0] == "--merged"
    if merged:
        args = args[1:]
    json.dump([describe(path, merged) for path in args], sys.stdout, sort_keys=True)


main()
