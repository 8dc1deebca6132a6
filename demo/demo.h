// The demonstration's phases and its millisecond pause.
#pragma once

#include <cstdint>

// Pauses by sleeping 1 ms `ms` times; a stop request (EPD_Catch_Signals) ends the pause and
// the run.
void delay_ms(uint32_t ms);

// Two stored pictures, each with a fast refresh, deep sleep and a 2 s pause.
void demo_picture_phase(void);
// The base map, then a clock face counted from 00:00 to 00:10 in five partial windows; prints
// "out of counting", clears the panel and sleeps.
void demo_counter_phase(void);
// The frame buffer the drawing phase draws into and shows: 250 rows of 16 bytes.
extern uint8_t image[4000];
// Dots, lines, rectangles, circles and four lines of text drawn into `image`, shown with a full
// refresh in drawing mode; deep sleep and a 3 s pause.
void demo_drawing_phase(void);
// Clears the panel to white with a full refresh and puts it into deep sleep.
void demo_closing(void);
