// mandel16 on a web page: the plotter in the page's canvas, its terminal below
// it. Each run is the whole program; when it has ended, the page offers to
// start it again.

#include <memory>
#include <string>

#include "app/run_program.h"
#include "platform/web_platform.h"
#include "screen/machine.h"

int main() {
  mandel16::WebPlatform platform;
  for (;;) {
    std::string terminal;
    // Every run starts from a machine as fresh as a started program's.
    const auto machine = std::make_unique<mandel16::Machine>(platform);
    mandel16::run_program(*machine, terminal);
    platform.end_and_wait_for_restart(terminal);
  }
}
