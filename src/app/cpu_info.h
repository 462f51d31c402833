// The number of physical processor cores: the default worker-thread count.
#pragma once

namespace velmora {

// Distinct (package, core) pairs of the processor topology; the logical count when the topology
// cannot be read; never below 1.
int GetProcessorCount();

}  // namespace velmora
