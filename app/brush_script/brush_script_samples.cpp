/*
 * Builds the text of the Lua scripts the editor can load. Each sample function passes its lines to
 * Lines, and BrushScriptSample picks the function by number. BrushScriptSampleTitleId maps the
 * same numbers to menu titles, so the switch and the id table must keep one order. In the scripts,
 * statements outside a function run at load, before main is called, which is why globals set at
 * the bottom of a text are ready for the main above them.
 */
#include "app/brush_script/brush_script_samples.h"

#include <QStringList>

namespace {

QString Lines(const QStringList& lines)
{
    // The last line gets its line feed too: two lines "a" and "b" give "a\nb\n", and an empty
    // string in the list becomes a blank line.
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

QString DefaultScript()
{
    return Lines({
        "function main( x, y, p )",
        "",
        "  bs_pixel_set( x,y, 0, 0, 0, 255 )",
        "  return 1",
        "end",
    });
}

// A disc at every point, each in a colour of its own.
QString SimpleMain()
{
    // The seed is set at load and not in main: seeding there would restart the random sequence at
    // every point.
    return Lines({
        "function main( x, y, p )",
        "",
        "  local w = bs_width_max()",
        "  local r = math.random() * 255",
        "  local g = math.random() * 255",
        "  local b = math.random() * 255",
        "  bs_ellipse( x, y, w, w, 0, r, g, b, 255 )",
        "  return 1",
        "end",
        "",
        "math.randomseed( bs_count() )",
    });
}

// A red pixel at every point, and discs spaced by the script itself: one only where it no longer
// touches the last.
QString Interval()
{
    // Discs count as touching while their centres are closer than the sum of the radii: with w 10
    // and lastW 6, any distance under 8 returns 0 and draws no disc. That return comes before
    // lastX, lastY and lastW change, so the distance is measured from the last disc drawn and not
    // from the last call. Raising w to at least 1 keeps the spacing above zero. firstDraw skips
    // the test for the first disc, when no earlier position exists.
    return Lines({
        "function main( x, y, p )",
        "",
        "  bs_pixel_set( x, y, 255, 0, 0, 255 )",
        "",
        "  local w = bs_width()",
        "  if w < 1 then",
        "    w = 1",
        "  end",
        "",
        "  if not firstDraw then",
        "    local d = bs_distance( x - lastX, y - lastY )",
        "    if d < ( w + lastW ) / 2 then",
        "      return 0",
        "    end",
        "  end",
        "",
        "  local r, g, b = bs_fore()",
        "  bs_ellipse( x, y, w, w, 0, r, g, b, bs_opacity() * 255 )",
        "  lastX = x",
        "  lastY = y",
        "  lastW = w",
        "  firstDraw = false",
        "  return 1",
        "end",
        "",
        "lastX = 0",
        "lastY = 0",
        "lastW = 0",
        "firstDraw = true",
    });
}

// Triangles pointing along the stroke, one per width of travel.
QString Triangle()
{
    // Two corners lie a third of the width to either side of the point and the third a full width
    // ahead. With unit vectors, at (0, 0) with w 30, direction (1, 0) and normal (0, 1), they are
    // (0, 10), (0, -10) and (30, 0). bs_polygon adds a corner and bs_fill then paints the shape,
    // so the fill has to follow all three. The minimum of 5 bounds both the triangle and the
    // spacing.
    return Lines({
        "function main( x, y, p )",
        "",
        "  local w = bs_width()",
        "  if w < 5 then",
        "    w = 5",
        "  end",
        "",
        "  if not firstDraw then",
        "    if bs_distance( x - lastX, y - lastY ) < w then",
        "      return 0",
        "    end",
        "  end",
        "",
        "  local dx, dy = bs_dir()",
        "  local nx, ny = bs_normal()",
        "  bs_polygon( x + nx * w / 3, y + ny * w / 3 )",
        "  bs_polygon( x - nx * w / 3, y - ny * w / 3 )",
        "  bs_polygon( x + dx * w, y + dy * w )",
        "  local r, g, b = bs_fore()",
        "  bs_fill( r, g, b, 255 )",
        "",
        "  lastX = x",
        "  lastY = y",
        "  firstDraw = false",
        "  return 1",
        "end",
        "",
        "lastX = 0",
        "lastY = 0",
        "firstDraw = true",
    });
}

// A pen: black discs closer together the wider they get, with a switch for opacity by pressure.
QString Pen()
{
    // The spacing is a share of the width: w 8 gives a step of 2, w 40 gives 4 and w 140 gives 10.
    // The test for 100 stands first because the one for 20 would also take those widths.
    // bs_param1() carries the switch that param1 declares; at 1 the alpha is multiplied by p, so
    // full opacity at p 0.5 gives 127.5.
    return Lines({
        "function default_size()",
        "",
        "  return 12, 0.1",
        "end",
        "",
        "function param1()",
        "",
        "  if bs_lang() == \"ja\" then",
        "    return \"\u7b46\u5727\u900f\u660e\u5ea6\", 0, 1, 0",
        "  end",
        "  return \"Opacity by Pressure\", 0, 1, 0",
        "end",
        "",
        "function main( x, y, p )",
        "",
        "  local w = bs_width()",
        "  if w < 0.25 then",
        "    w = 0.25",
        "  end",
        "",
        "  local step = w / 4",
        "  if w > 100 then",
        "    step = w / 14",
        "  elseif w > 20 then",
        "    step = w / 10",
        "  end",
        "",
        "  if not firstDraw then",
        "    if bs_distance( x - lastX, y - lastY ) < step then",
        "      return 0",
        "    end",
        "  end",
        "",
        "  local a = bs_opacity() * 255",
        "  if bs_param1() == 1 then",
        "    a = a * p",
        "  end",
        "  bs_ellipse( x, y, w, w, 0, 0, 0, 0, a )",
        "",
        "  lastX = x",
        "  lastY = y",
        "  firstDraw = false",
        "  return 1",
        "end",
        "",
        "lastX = 0",
        "lastY = 0",
        "firstDraw = true",
        "bs_setmode( 1 )",
    });
}

// Lines in the debug log at load and at every call. The colour globals are never set, so they read as
// 0: the discs are black.
QString DebugOutput()
{
    // callCount is logged before it is raised, so the first call reports 0. Pressure is logged as
    // a whole number: p 0.5 appears as 512. The two adjacent literals have no comma between them
    // and so form one line of the script.
    return Lines({
        "function main( x, y, p )",
        "",
        "  bs_debug_log( \"main called: \" .. callCount )",
        "  bs_debug_log( \"sx: \" .. math.floor( x ) .. \" sy: \" .. math.floor( y ) .. \" sp: \" .. "
        "math.floor( 1024 * p ) )",
        "  bs_debug_log( \"\" )",
        "  callCount = callCount + 1",
        "",
        "  local w = bs_width_max()",
        "  bs_ellipse( x, y, w, w, 0, red, green, blue, 255 )",
        "  return 1",
        "end",
        "",
        "callCount = 0",
        "bs_setmode( 1 )",
        "bs_debug_log( \"initializer called\" )",
        "bs_debug_log( \"\" )",
    });
}

// main only collects the points; last fills the shape they make.
QString LastFunction()
{
    // ipairs walks the table from 1 upwards, so the corners are added in the order main received
    // the points and the outline follows the stroke. The table is created at load, which main
    // relies on for its first insert.
    return Lines({
        "function main( x, y, p )",
        "",
        "  table.insert( points, { x, y } )",
        "  return 1",
        "end",
        "",
        "function last()",
        "",
        "  for i, pt in ipairs( points ) do",
        "    bs_polygon( pt[1], pt[2] )",
        "  end",
        "  local r, g, b = bs_fore()",
        "  bs_fill( r, g, b, 255 )",
        "  return 1",
        "end",
        "",
        "points = {}",
    });
}

// A faint pixel at every call, and the number of calls against the stroke's length at the end.
QString IntervalCount()
{
    // The interval is set at load, before the first call of main. By the script's own remarks, a
    // stroke 200 pixels long should report a count of about 200 at interval 1.
    return Lines({
        "function main( x, y, p )",
        "",
        "  bs_pixel_set( x, y, 0, 0, 0, 10 )",
        "  callCount = callCount + 1",
        "  return 1",
        "end",
        "",
        "function last()",
        "",
        "  bs_debug_log( \"count -> \" .. callCount )",
        "  bs_debug_log( \"stroke length -> \" .. bs_stroke_length() )",
        "  return 1",
        "end",
        "",
        "callCount = 0",
        "",
        "-- Without bs_setinterval, main is called at an interval chosen from the brush size.",
        "-- 1 calls it about every pixel.",
        "bs_setinterval( 1 )",
        "-- bs_setinterval( 0.1 )  -- about every 0.1 pixel",
        "-- bs_setinterval( 0.01 ) -- about every 0.01 pixel",
    });
}

// What a script can learn of the program that runs it.
QString Others()
{
    // Both log lines are written at load, not once per point; main draws nothing.
    return Lines({
        "function main( x, y, p )",
        "",
        "  return 1",
        "end",
        "",
        "bs_debug_log( \"bs_app_name() -> \" .. bs_app_name() )",
        "bs_debug_log( \"bs_app_version() -> \" .. bs_app_version() )",
    });
}

} // namespace

QString BrushScriptSample(int k)
{
    switch (k) {
    case 0:
        return SimpleMain();
    case 1:
        return Interval();
    case 2:
        return Triangle();
    case 3:
        return Pen();
    case 4:
        return DebugOutput();
    case 5:
        return LastFunction();
    case 6:
        return IntervalCount();
    case 7:
        return Others();
    // Lies far outside the menu's range, so it cannot collide with a sample number.
    case kBrushScriptDefault:
        return DefaultScript();
    default:
        return QString();
    }
}

int BrushScriptSampleTitleId(int k)
{
    // The ids jump from 2013 for sample 3 to 2025 for sample 4, so they are listed and not
    // computed. A new sample needs an entry here: if only the count grew, the missing element
    // would be 0 and pass for a title id.
    static const int ids[kBrushScriptSampleCount] = {2010, 2011, 2012, 2013, 2025, 2026, 2027, 2028};
    // kBrushScriptDefault falls outside the range and gives -1, so the default script has no
    // title.
    return k >= 0 && k < kBrushScriptSampleCount ? ids[k] : -1;
}
