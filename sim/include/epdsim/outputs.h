// Outputs of a simulated run: the glass after each refresh as PNG, a timeline, the model's
// reports, and a wire trace (VCD).
//
// A run of the demo executable writes them at exit (also when it stops through exit()) into
// the folder named by EPD213_SIM_OUT (default "epd213-sim-out" in the current directory; an
// empty value writes no files), and the VCD to the file named by EPD213_SIM_VCD. The PNGs are
// scaled by EPD213_SIM_SCALE (default 3). The folder is named on standard error at the start,
// and a one-line summary follows at the end. In-process tests get files only by asking here.
#pragma once

#include <string>
#include <vector>

namespace epdsim {

struct OutputConfig {
  std::string dir;       // where the PNGs, timeline.txt and reports.txt go; empty: none
  int scale = 3;         // PNG scale; raw/ holds the 1:1 black/white form
  std::string vcd_path;  // the wire trace; empty: none
};

// The outputs as the environment asks for them. Returns false and sets `error` for a bad value.
bool output_config_from_env(OutputConfig &config, std::string &error);

// Writes the current run's outputs. `written` gets the paths of the files written.
bool write_outputs(const OutputConfig &config, std::vector<std::string> &written, std::string &error);

// The wire trace of the recording so far: RST, DC, BUSY, CS, SCLK and MOSI as 1-bit wires at
// 1 ns resolution, one SCLK period per bit at the SPI clock, SPI mode 0.
bool write_vcd(const std::string &path, std::string &error);

// One line: refreshes by mode, reports by kind, the virtual length, where the files are.
std::string summary_line(const OutputConfig &config);

}  // namespace epdsim
