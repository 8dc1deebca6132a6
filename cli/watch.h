// epd213 watch: shows a picture file each time it changes.
#pragma once

#include "common.h"
#include "options.h"

namespace epd213::cli {

// Runs until a signal (then 128 + its number, the panel asleep) or a failure of the board (2) or
// the panel (3); a bad picture is reported and waited past. Usage was checked by parse().
int watch(const Invocation &inv, const PanelChoice &choice);

}  // namespace epd213::cli
