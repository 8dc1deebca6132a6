// Outputs of a simulated run, written as the run goes: the glass after each refresh as PNG,
// a table of the refreshes, a timeline, the model's reports, a summary and a wire trace (VCD).
//
// A run of the demo executable (or any program on the simulated board that does not reset it
// itself) writes them into the folder named by EPD213_SIM_OUT (default "epd213-sim-out" in the
// current directory; an empty value writes no files), and the VCD to the file named by
// EPD213_SIM_VCD. The folder is named on standard error at the start, and a one-line summary
// follows at the end. In the folder:
//   0001-fast.png         the glass after refresh 1, scaled by EPD213_SIM_SCALE (default 3); the
//                         number has four digits, more when needed, then full|fast|partial. A
//                         partial refresh's picture outlines its window in red.
//   raw/0001-fast.png     the same glass 1:1 in pure black and white
//   refreshes.tsv         one line a refresh, tab-separated, under a header line:
//                         number mode start_s duration_s window link_bytes picture
//                         catch_up_bytes
//                         window: x,y,w,h of the refresh's window in the landscape view (250 x
//                         122, x right, y down): the bounding box of the black/white RAM written
//                         since the previous refresh, or "-" when none was; link_bytes: this
//                         refresh's SPI bytes, those since the previous refresh but its
//                         catch-up; catch_up_bytes: the previous refresh's catch-up, the
//                         old-picture RAM (0x26) windows with their addressing written right
//                         after it. The two add up to all the bytes since the previous refresh,
//                         as the timeline's bytes= counts them.
//   timeline.txt          refreshes, updates, deep sleep, and runs of sleeps or pauses folded into
//                         one line each, with virtual times
//   reports.txt           what the controller model reported, each line once it is complete
//   summary.txt           the summary line, rewritten at each refresh and at the end
// Names carry no times, so two runs with the same refreshes have the same files.
//
// Every file is valid at any moment up to the last refresh: pictures appear under their names
// only when complete (written to a hidden name, then renamed), text files grow by whole lines,
// and the VCD by whole lines, flushed at each refresh. So a run killed even by SIGKILL leaves
// them readable. On SIGINT or SIGTERM the run finishes its files at its next call into the
// simulated board and then dies by the signal (a second signal ends it at once).
//
// Long runs: EPD213_SIM_KEEP=N keeps the pictures (and their raw/ twins) of the last N
// refreshes only (default kKeepDefault, a day of minute updates): once refresh N + k is
// written, those of refresh k are removed. 0 keeps none (they are not written), "all" keeps
// every one. refreshes.tsv, the timeline, the reports and the summary always cover the whole
// run (a dropped picture's name stays in them); the run page shows a dropped refresh without
// its picture and says which were kept. Once any picture was dropped (or, with "all", past
// kKeepDefault refreshes) the summary line ends with how many and what the run's files weigh.
//
// Limits: EPD213_SIM_MAX_REFRESHES=N ends the run right after refresh N is written and
// EPD213_SIM_MAX_SECONDS=S once the virtual clock reaches S seconds; either prints one line on
// standard error, completes the files and exits with kLimitExitStatus. EPD213_SIM_PACE=realtime
// (or a factor: 0.5 half as fast, 10 ten times as fast) makes virtual time follow the wall
// clock, so that a person can watch.
//
// Files that cannot be written (a full disk, a file size limit) do not stop the program, as a
// real board has no such files: the first failure is named on standard error once, and the
// summary line (and summary.txt, where it can still be written) says how many pictures and
// lines are missing and why. EPD213_SIM_STRICT=1 then ends the run with kIncompleteExitStatus
// instead of the program's own status, so that a script that checks the run's files can tell.
#pragma once

#include <cstdint>
#include <string>

#include "epdsim/error.h"

namespace epdsim {

// The exit status of a run ended by EPD213_SIM_MAX_REFRESHES or EPD213_SIM_MAX_SECONDS (the
// status timeout(1) uses when its time is up).
inline constexpr int kLimitExitStatus = 124;
// The exit status of a run with EPD213_SIM_STRICT=1 whose files are incomplete (EX_IOERR).
inline constexpr int kIncompleteExitStatus = 74;

// The pictures EPD213_SIM_KEEP keeps by default: those of the last day of minute updates.
inline constexpr uint64_t kKeepDefault = 1440;
inline constexpr uint64_t kKeepAll = UINT64_MAX;

struct OutputConfig {
  std::string dir;               // where the pictures and text files go; empty: none
  int scale = 3;                 // picture scale; raw/ holds the 1:1 black/white form
  std::string vcd_path;          // the wire trace; empty: none
  uint64_t max_refreshes = 0;    // end the run after this many refreshes; 0: no limit
  uint64_t max_ns = 0;           // end the run at this virtual time; 0: no limit
  double pace = 0;               // virtual seconds per wall-clock second; 0: as fast as it goes
  bool strict = false;           // incomplete files end the run with kIncompleteExitStatus
  uint64_t keep = kKeepDefault;  // pictures of the last this many refreshes; kKeepAll: every one
};

// The outputs as the environment asks for them; an error for a bad value.
Result<OutputConfig> output_config_from_env();

// Starts writing the current board's run files: stale pictures of an earlier run in the folder
// are removed, and each file grows as the run goes. The files hold the refreshes, events and
// reports from this call on (call it right after epdsim::reset() for a whole run); the VCD
// always starts at time 0. An error when the folder or a file cannot be made. The board's next
// reset() detaches it.
Error start_outputs(const OutputConfig &config);
// Completes the files started by start_outputs: the timeline's end, the last reports, the
// summary and the VCD's end. An error when a file could not be written.
Error finish_outputs();
// Whether files started by start_outputs are being written (not finished yet).
bool outputs_started();
// Completes the files of the run the environment started and prints its summary line, as at
// the program's end (later calls, and the one at exit, do nothing): for hosts that end without
// the C library's atexit handlers, such as Python stopped by KeyboardInterrupt, which kills
// itself with SIGINT after its finalisation.
void finish_run();
// What of the run's files could not be written so far: pictures (a refresh whose scaled or raw
// picture is missing), lines of the text files, and the first failure.
struct MissingFiles {
  uint64_t pictures = 0;
  uint64_t lines = 0;
  std::string why;
  bool any() const { return pictures > 0 || lines > 0 || !why.empty(); }
};
MissingFiles missing_files();

// The wire trace of the recording so far (the board must keep its recording).
Error write_vcd(const std::string &path);

// One line: refreshes by mode, reports by kind, the virtual length, where the files are.
std::string summary_line(const OutputConfig &config);

// A picture's name: the refresh number, four digits or more, and the mode, "0001-fast.png".
std::string picture_name(int number, const char *mode);

}  // namespace epdsim
