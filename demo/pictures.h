// The demo's stored pictures and window tiles (generated into pictures.cpp by tools/picgen).
//
// Full-frame pictures: 250 stored rows of 16 bytes. Stored row r is column r of a landscape
// picture of 250 x 122 pixels (left to right); pixel p of a row, bit 7 - p % 8 of byte p / 8, is
// the picture's pixel row p (top to bottom). 1 = white, 0 = black. Pixels 122 to 127 of each row
// are padding and never shown.
//
// Window tiles: the same layout with 32 stored rows of 8 bytes, a tile 32 wide and 64 high.
#pragma once

extern const unsigned char gImage_0[4000];        // brand word and two lines, sans-serif
extern const unsigned char gImage_1[4000];        // brand word and two lines, serif
extern const unsigned char gImage_basemap[4000];  // the counter's frame
extern const unsigned char Num[2560];             // digit d is the tile at byte 256 * d
extern const unsigned char gImage_numdot[256];    // the counter's colon
