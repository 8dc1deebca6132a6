// The demonstration's phases and its millisecond pause.
#pragma once

#include <cstdint>

// Pauses by sleeping 1 ms `ms` times.
void delay_ms(uint32_t ms);

// Clears the panel to white with a full refresh and puts it into deep sleep.
void demo_closing(void);
