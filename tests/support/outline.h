// A short outline of decoded panel traffic: like epdsim::to_text, but a command with more than
// eight data bytes shows only their count, "24 [4000]".
#pragma once

#include <string>
#include <vector>

#include "epdsim/decode.h"

inline std::string outline(const std::vector<epdsim::Item> &items) {
  std::string out;
  bool after_group = false;
  for (epdsim::Item item : items) {
    const bool group = item.kind == epdsim::Item::Kind::command;
    std::string token;
    if (group && item.data.size() > 8) {
      const size_t n = item.data.size();
      item.data.clear();
      item.waits.clear();
      item.unframed.clear();
      token = epdsim::to_text({item}) + " [" + std::to_string(n) + "]";
    } else {
      token = epdsim::to_text({item});
    }
    if (!out.empty()) out += (group || after_group) ? " | " : " ";
    out += token;
    after_group = group;
  }
  return out;
}
