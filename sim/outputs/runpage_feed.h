// Feeds a run's page (epdsim/runpage.h) from what the run's file writer sees: the board's
// calls give the link time and the pauses, the controller model the refreshes, busy periods
// and reports. The page writer itself never reads the board or the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "epdsim/board.h"
#include "epdsim/runpage.h"
#include "panel_model.h"

namespace epdsim {

class RunPageFeed {
 public:
  // `keep`: as RunPage::keep_pictures.
  Error begin(const std::string &dir, uint64_t keep);
  // Every call the board records (line reads aside); `spi_baud` is the SPI clock in use.
  void call(const Call &c, int spi_baud);
  // A refresh as written to refreshes.tsv; `model` gives the busy periods and reports so far.
  void refreshed(const RefreshRecord &r, const std::string &picture, const PanelModel *model);
  Error finish(const std::string &summary, const PanelModel *model, uint64_t now_ns);
  // index.html again with the run's final summary, after finish().
  Error finish_summary(const std::string &summary) { return page_.finish_summary(summary); }
  uint64_t bytes() const { return page_.bytes(); }

 private:
  void catch_up(const PanelModel *model, bool all, uint64_t now_ns);

  RunPage page_;
  bool on_ = false;
  size_t busy_seen_ = 0;
  size_t reports_seen_ = 0;
};

}  // namespace epdsim
