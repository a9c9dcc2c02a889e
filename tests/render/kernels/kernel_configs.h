#pragma once

// Every way of running the kernels that this processor offers, for tests that
// hold each of them against the reference.

#include <string>
#include <vector>

#include "render/kernels/kernels.h"

namespace mandel16::kernels {

struct KernelConfig {
  Kernel kernel;
  StepMethod method;
  bool watch_cycles;
};

inline std::string config_name(const KernelConfig& config) {
  std::string name = kernel_name(config.kernel);
  if (config.kernel != Kernel::reference)
    name += config.method == StepMethod::certified ? "_certified" : "_emulated";
  return name + (config.watch_cycles ? "_watching_cycles" : "");
}

// The kernels on the double emulation that this build has and this processor
// runs: the portable one, and the vector kernels of its architecture.
inline std::vector<Kernel> emulating_kernels() {
  std::vector<Kernel> kernels;
  for (Kernel kernel : every_kernel)
    if (kernel != Kernel::reference && kernel_available(kernel)) kernels.push_back(kernel);
  return kernels;
}

// The reference itself without the cycle watch is the yardstick, not a config.
inline std::vector<KernelConfig> configs_under_test() {
  std::vector<KernelConfig> configs{{Kernel::reference, StepMethod::emulated, true}};
  for (Kernel kernel : emulating_kernels()) {
    for (StepMethod method : {StepMethod::certified, StepMethod::emulated})
      for (bool watch : {false, true}) configs.push_back({kernel, method, watch});
  }
  return configs;
}

}  // namespace mandel16::kernels
