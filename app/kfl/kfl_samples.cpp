#include "app/kfl/kfl_samples.h"

namespace kfl_samples {

const char* const g_kfl_script_negaposi_invert = R"(
@title $TITLE_NEGAPOSI

def result_u8 |x, y| {
  let [b, g, r, a] = input_u8(x, y)
  u8[255-b, 255-g, 255-r, a]
}
)";

// One element per cell of the grid, each summed once, so that the work does not grow with the cell size;
// reads past the edge are clamped to it, and the cells at the border are averaged over as many samples as
// the others. The sums are u32: a 256 x 256 cell of opaque white is 65536 x 65025.
const char* const g_kfl_script_mosaic = R"(
@title $TITLE_MOSAIC
@param_i32 MOSAIC_WIDTH(SLIDER, label=$LABEL_SIZE, min=2, max=256, init=16)

@bounds(u32((input_u8.extent(0) + MOSAIC_WIDTH - 1) / MOSAIC_WIDTH), u32((input_u8.extent(1) + MOSAIC_WIDTH - 1) / MOSAIC_WIDTH))
def cells |cx, cy| {
  let w = input_u8.extent(0)
  let h = input_u8.extent(1)
  let s = rsum(0..<MOSAIC_WIDTH, 0..<MOSAIC_WIDTH) |i, j| {
    let c = input_u8(clamp(cx * MOSAIC_WIDTH + i, 0, w - 1), clamp(cy * MOSAIC_WIDTH + j, 0, h - 1))
    let a = u32(c.w)
    [u32(c.x) * a, u32(c.y) * a, u32(c.z) * a, a]
  }
  let total = max(s.w, u32(1))
  let n = u32(MOSAIC_WIDTH * MOSAIC_WIDTH)
  ifel(s.w > u32(0), u8[u8(s.x / total), u8(s.y / total), u8(s.z / total), u8(s.w / n)], u8[0, 0, 0, 0])
}

def result_u8 |x, y| {
  cells(x / MOSAIC_WIDTH, y / MOSAIC_WIDTH)
}
)";

// The samples lie on the line through the pixel at half-pixel steps: the step is a 16.16 fixed-point
// offset, and a sample's offset is its whole part, so that the line is the same on every machine.
const char* const g_kfl_script_motion_blur = R"(
@title $TITLE_MOTION_BLUR
@param_f32 strength(SLIDER, label=$LABEL_STRENGTH, min=3.0, max=300.0, init=10.0)
@param_f32 angle(DIRECTION, init=0.0)

def result_u8 |x, y| {
  let mw = i32(2.0 * strength)
  let sigma = 0.33 * f32(mw)
  let stepx = i32(cos(angle) * 32768.0)
  let stepy = i32(sin(angle) * 32768.0)
  let s = rsum(0..<2*mw+1) |k| {
    let m = k - mw
    let sx = x + ((m * stepx) >> 16)
    let sy = y + ((m * stepy) >> 16)
    let inside = f32(input_u8.is_inside(sx, sy))
    let c = input_u8(sx, sy)
    let wt = 100.0 * exp((0.0 - f32(m * m)) / (2.0 * sigma * sigma)) * inside
    let a = f32(c.w) * wt
    [f32(c.x) * a, f32(c.y) * a, f32(c.z) * a, a]
  }
  let sw = rsum(0..<2*mw+1) |k| {
    let m = k - mw
    let inside = f32(input_u8.is_inside(x + ((m * stepx) >> 16), y + ((m * stepy) >> 16)))
    100.0 * exp((0.0 - f32(m * m)) / (2.0 * sigma * sigma)) * inside
  }
  let ca = max(s.w, 0.000001)
  ifel(s.w > 0.0, u8[u8(s.x / ca), u8(s.y / ca), u8(s.z / ca), u8(s.w / sw)], u8[0, 0, 0, 0])
}
)";

// The mean is taken of the squared channels, which keeps bright spots bright as a lens does.
const char* const g_kfl_script_lens_blur = R"(
@title $TITLE_LENS_BLUR
@param_i32 radius(SLIDER, label=$LABEL_RADIUS, min=1, max=30, init=5)

def result_u8 |x, y| {
  let d = 2 * radius + 1
  let s = rsum(0..<d, 0..<d) |i, j| {
    let dx = i - radius
    let dy = j - radius
    let taken = input_u8.is_inside(x + dx, y + dy) * (dx * dx + dy * dy <= radius * radius)
    let c = to_ncolor(input_u8(x + dx, y + dy))
    let a = c.w * f32(taken)
    [c.x * c.x * a, c.y * c.y * a, c.z * c.z * a, a]
  }
  let n = rsum(0..<d, 0..<d) |i, j| {
    let dx = i - radius
    let dy = j - radius
    input_u8.is_inside(x + dx, y + dy) * (dx * dx + dy * dy <= radius * radius)
  }
  let sa = max(s.w, 0.000001)
  let colour = [sqrt(s.x / sa), sqrt(s.y / sa), sqrt(s.z / sa), s.w / f32(n)]
  ifel(s.w > 0.0, to_u8color(colour), u8[0, 0, 0, 0])
}
)";

const char* const g_kfl_script_sand_storm = R"(
@title $TITLE_SAND_STORM

def result_u8 |x, y| {
  ifel(rand() < 0.5, u8[0, 0, 0, 0], u8[255, 255, 255, 255])
}
)";

const char* const g_kfl_script_salt_and_pepper = R"(
@title $TITLE_SALT_AND_PEPPER_NOISE
@param_f32 SALT_THRESHOLD(SLIDER, label=$LABEL_SALT_THRESHOLD, min=0.0, max=1.0, init=0.1)
@param_f32 PEPPER_THRESHOLD(SLIDER, label=$LABEL_PEPPER_THRESHOLD, min=0.0, max=1.0, init=0.1)

def result_u8 |x, y| {
  let c = input_u8(x, y)
  let r = rand()
  ifel(r < SALT_THRESHOLD, u8[255, 255, 255, 255], ifel(1.0 - r < PEPPER_THRESHOLD, u8[0, 0, 0, 255], c))
}
)";

// The 3 x 3 neighbourhood with the weights 1 2 1 / 2 3 2 / 1 2 1 as fifteen samples, a pixel repeated as
// often as its weight; each channel is sorted on its own and its middle sample taken.
const char* const g_kfl_script_median_filter = R"(
@title $TITLE_WEIGHTED_MEDIAN_FILTER

def offx by [0, 1, 1, 2, 0, 0, 1, 1, 1, 2, 2, 0, 1, 1, 2]
def offy by [0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2]

def result_u8 |x, y| {
  let c = input_u8(x, y)
  let w = input_u8.extent(0)
  let h = input_u8.extent(1)
  let inner = (x > 0) * (y > 0) * (x < w - 1) * (y < h - 1)
  @bounds(15)
  def vb |i| { i32(input_u8(x + offx(i) - 1, y + offy(i) - 1).x) }
  mut! trans<vb>.sort!(0)
  @bounds(15)
  def vg |i| { i32(input_u8(x + offx(i) - 1, y + offy(i) - 1).y) }
  mut! trans<vg>.sort!(0)
  @bounds(15)
  def vr |i| { i32(input_u8(x + offx(i) - 1, y + offy(i) - 1).z) }
  mut! trans<vr>.sort!(0)
  @bounds(15)
  def va |i| { i32(input_u8(x + offx(i) - 1, y + offy(i) - 1).w) }
  mut! trans<va>.sort!(0)
  ifel(inner, u8[u8(vb(7)), u8(vg(7)), u8(vr(7)), u8(va(7))], c)
}
)";

// Three lines of samples as in the motion blur, a third of a turn apart; only the samples brighter than the
// threshold add their colour, while every sample adds its weight, so that the streaks fade with distance.
const char* const g_kfl_script_cross_filter = R"(
@title "クロスフィルター"
@param_f32 strength(SLIDER, label="筋の大きさ", min=3.0, max=300.0, init=10.0)
@param_f32 angle(SLIDER, label="角度", min=0.0, max=3.2, init=0.0)
@param_i32 threshold(SLIDER, label="閾値", min=1, max=255, init=230)
@param_f32 lightStrength(SLIDER, label="光の強度", min=1.0, max=100.0, init=10.0)

def result_u8 |x, y| {
  let mw = i32(2.0 * strength)
  let sigma = 0.33 * f32(mw)
  let n = 2 * mw + 1
  let s = rsum(0..<3, 0..<n) |l, k| {
    let th = angle + f32(l) * 2.0 * 3.141592 / 3.0
    let m = k - mw
    let sx = x + ((m * i32(cos(th) * 32768.0)) >> 16)
    let sy = y + ((m * i32(sin(th) * 32768.0)) >> 16)
    let inside = input_u8.is_inside(sx, sy)
    let c = to_ncolor(input_u8(sx, sy))
    let lum = 0.2126 * c.z + 0.7152 * c.y + 0.0722 * c.x
    let bright = f32(inside * (lum * 255.0 > f32(threshold)))
    let wt = 100.0 * exp((0.0 - f32(m * m)) / (2.0 * sigma * sigma))
    let a = c.w * 255.0 * wt * bright
    [c.x * 255.0 * a, c.y * 255.0 * a, c.z * 255.0 * a, a]
  }
  let line = rsum(0..<n) |k| {
    let m = k - mw
    100.0 * exp((0.0 - f32(m * m)) / (2.0 * sigma * sigma))
  }
  let total = 3.0 * line
  let alpha = clamp(i32(s.w / total) * i32(lightStrength), 0, 255)
  let sa = max(s.w, 0.000001)
  ifel(s.w > 0.0, u8[u8(s.x / sa), u8(s.y / sa), u8(s.z / sa), u8(alpha)], u8[0, 0, 0, 0])
}
)";

const char* Sample(size_t n)
{
    static const char* const all[kSampleCount] = {
        g_kfl_script_negaposi_invert, g_kfl_script_mosaic,       g_kfl_script_motion_blur,
        g_kfl_script_lens_blur,       g_kfl_script_sand_storm,   g_kfl_script_salt_and_pepper,
        g_kfl_script_median_filter,   g_kfl_script_cross_filter,
    };
    return n < kSampleCount ? all[n] : nullptr;
}

} // namespace kfl_samples
