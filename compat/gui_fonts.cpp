// The C font records and table names, over the tables of the epd213 fonts.
#include "fonts.h"
#include "tables.h"

const GuiFont Font8 = {epd213::font8_table, 5, 8};
const GuiFont Font12 = {epd213::font12_table, 7, 12};
const GuiFont Font16 = {epd213::font16_table, 11, 16};
const GuiFont Font20 = {epd213::font20_table, 14, 20};
const GuiFont Font24 = {epd213::font24_table, 17, 24};

const std::uint8_t (&Font8_Table)[kGlyphCount * 8 * 1] = epd213::font8_table;
const std::uint8_t (&Font12_Table)[kGlyphCount * 12 * 1] = epd213::font12_table;
const std::uint8_t (&Font16_Table)[kGlyphCount * 16 * 2] = epd213::font16_table;
const std::uint8_t (&Font20_Table)[kGlyphCount * 20 * 2] = epd213::font20_table;
const std::uint8_t (&Font24_Table)[kGlyphCount * 24 * 3] = epd213::font24_table;
