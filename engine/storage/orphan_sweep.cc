/*
 * Walks the states once, moving each id into at most one list of the plan by whether it is in use
 * and marked.
 */
#include "engine/storage/orphan_sweep.h"

#include <utility>

namespace orvane {

OrphanPlan PlanOrphanSweep(std::vector<OrphanState> states,
                           const std::unordered_set<std::string>& in_use, int64_t now_ms,
                           int64_t purge_delay_ms) {
  OrphanPlan plan;
  for (OrphanState& state : states) {
    if (in_use.count(state.id) != 0) {
      if (state.orphaned_at.has_value()) plan.restore.push_back(std::move(state.id));
    } else if (!state.orphaned_at.has_value()) {
      plan.orphan.push_back(std::move(state.id));
    } else if (now_ms - *state.orphaned_at > purge_delay_ms) {
      // Strictly older: mark 1000, delay 5000 and now 6000 give 5000, so kept.
      plan.purge.push_back(std::move(state.id));
    }
  }
  return plan;
}

}  // namespace orvane
