# Prints what an independent PSD reader sees in a file, as JSON: the header, the layer tree with each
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
                        "default": m.background_color}
    if layer.is_group():
        info["children"] = [layer_info(child) for child in layer]
    elif layer.width > 0 and layer.height > 0:
        info["pixels"] = pixels(layer.topil())
    return info


def main():
    psd = PSDImage.open(sys.argv[1])
    out = {
        "channels": psd.channels,
        "depth": psd.depth,
        "mode": int(psd.color_mode.value),
        "size": [psd.width, psd.height],
        "resources": sorted(int(k) for k in psd.image_resources.keys()),
        "layers": [layer_info(layer) for layer in psd],
    }
    if len(sys.argv) > 2 and sys.argv[2] == "merged":
        out["merged"] = pixels(psd.topil())
    json.dump(out, sys.stdout, sort_keys=True)


main()
