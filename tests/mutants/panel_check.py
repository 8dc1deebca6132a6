"""Plausible one-line faults in the simulator's panel tables, the glass's layout and its
revision (sim/model/, sim/outputs/render.cpp, sim/board/env.cpp), for /work/shared/tools/mutate:
each is (id, file, original, replacement, nth, description, focus)."""

PN = "sim/model/panels.cpp"
MO = "sim/model/panel_model.cpp"
RE = "sim/outputs/render.cpp"
EN = "sim/board/env.cpp"
PH = "sim/model/include/epdsim/panel.h"
FOCUS = "Panel|Boards"

M = [
    ("c01", PN, "false, true, kFull420, kFast, kPartial420}", "false, true, kFull, kFast, kPartial420}",
     None, "the 4.2-inch glass timed as the 2.13-inch one", FOCUS),
    ("c02", PN, "{\"154-ssd1681\", Controller::ssd1681, 200, 200,", "{\"154-ssd1681\", Controller::ssd1680, 200, 200,",
     None, "the 1.54-inch glass on the wrong controller", FOCUS),
    # The view, the run page and the written window share one rule (gates_across()).
    ("c03", PH, "constexpr bool gates_across(int gates, int sources) { return gates > sources; }",
     "constexpr bool gates_across(int gates, int sources) { return gates >= sources; }",
     None, "the square glass laid out with gates across", FOCUS),
    ("c05", MO, "      const int r = s + off;  // the RAM source", "      const int r = s;  // the RAM source",
     1, "the OTP refresh ignores the revision's offset", FOCUS),
    ("c06", MO, "  if (off > 0 && written_x1_ >= 0 && written_x0_ * 8 < off)",
     "  if (off > 0 && written_x1_ >= 0 && written_x0_ * 8 <= off)", None,
     "a picture at the offset reported as shifted", FOCUS),
    ("c07", MO, "regs_.vcom >= 0 && regs_.vcom != revision_.vcom", "regs_.vcom != revision_.vcom",
     None, "an unwritten VCOM reported as another", FOCUS),
    ("c08", MO, "      {0x2C, \"write VCOM register\", 1, &M::write_vcom},",
     "      {0x2C, \"write VCOM register\", 1, &M::keep},", 1, "gen 2 VCOM not recorded", FOCUS),
    ("c09", EN, "name == \"x-offset\" && (n == 0 || n == 8)", "name == \"x-offset\" && n >= 0 && n <= 8",
     None, "an X offset other than 0 or 8 taken", FOCUS),
    ("c10", EN, "name == \"vcom\" && n >= 0 && n <= 255", "name == \"vcom\" && n >= 0 && n < 255",
     None, "VCOM 255 refused", FOCUS),
    ("c11", MO, "      for (int x = first; x < first + x_bytes; ++x)", "      for (int x = 0; x < first + x_bytes; ++x)",
     None, "RAM below the glass's first source counted as shown", FOCUS),
    ("c12", MO, "  const int limit = controller_->ram_x_bytes * 8 - x_offset();",
     "  const int limit = controller_->ram_x_bytes * 8;", None,
     "the sources driven not cut by the offset", FOCUS),
]
