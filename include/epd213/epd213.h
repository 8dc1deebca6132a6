// epd213: a 2.13-inch 122 x 250 black/white e-paper panel on a Raspberry Pi, for your own
// programs. Everything is in namespace epd213; nothing else is exported.
//
//   epd213/error.h     Error, Result<T>, Errc, category_of: every operation that can fail
//                      returns one
//   epd213/geometry.h  Rect, Frame, Bitmap, Color, to_frame; the glass is 250 x 122 in landscape
//   epd213/panel.h     Panel (open, refresh, clear, sleep), PanelConfig, Refresh
//   epd213/stop.h      request_stop, clear_stop, StopSignals: SIGINT and SIGTERM stop the panel
//   epd213/names.h     parse, to_string, choices: the names of the enum values
//   epd213/canvas.h    Canvas: drawing, text, bitmaps, rotation
//   epd213/fonts.h     font8 ... font24 and the large font40
//   epd213/picture.h   load_picture, load_png, load_jpeg (and decode_* for bytes in memory): PNG
//                      and JPEG pictures as 1-bit bitmaps, fitted and dithered
//   epd213/text.h      TextFont, draw_text, measure_text: any font, size and language
//
// Link epd213::epd213 (CMake) or `pkg-config --libs epd213` to drive the panel; epd213::sim or
// epd213-sim to run the same program on the simulated board.
#pragma once

#include "epd213/canvas.h"
#include "epd213/error.h"
#include "epd213/fonts.h"
#include "epd213/geometry.h"
#include "epd213/names.h"
#include "epd213/panel.h"
#include "epd213/panels.h"
#include "epd213/picture.h"
#include "epd213/stop.h"
#include "epd213/text.h"
