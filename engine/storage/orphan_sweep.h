// The orphan sweep's decision, shared by notes and assets: what to mark, unmark and delete.
//
// A thing in use that carries an orphan mark is restored (unmarked); one not in use and
// unmarked is marked with now; one not in use and marked more than `purge_delay_ms` ago is
// purged; everything else is left alone. The caller applies the plan in the same storage
// transaction that read the states. Pure; any thread.
#ifndef ORVANE_ENGINE_STORAGE_ORPHAN_SWEEP_H_
#define ORVANE_ENGINE_STORAGE_ORPHAN_SWEEP_H_

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/storage/workspace_storage.h"

namespace orvane {

struct OrphanPlan {
  std::vector<std::string> orphan;   // to mark with now
  std::vector<std::string> restore;  // to unmark
  std::vector<std::string> purge;    // to delete
};

OrphanPlan PlanOrphanSweep(std::vector<OrphanState> states,
                           const std::unordered_set<std::string>& in_use, int64_t now_ms,
                           int64_t purge_delay_ms);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_ORPHAN_SWEEP_H_
