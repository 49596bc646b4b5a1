// The value that positions inserted into a run list take, computed from one value per
// position: the run they land in; at the start of a non-zero run the previous run's value,
// or 0 at the very start. At the end they join the last run, unless a fill left an empty 0
// run there, so callers accept either value there.
#pragma once

#include <vector>

namespace velmora {

inline int GrownValue(const std::vector<int>& model, int position) {
  if (position == 0) return 0;
  if (position == static_cast<int>(model.size())) return model[position - 1];
  if (model[position - 1] == model[position]) return model[position];
  return model[position] != 0 ? model[position - 1] : 0;
}

}  // namespace velmora
