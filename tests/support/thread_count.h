#pragma once

namespace mandel16::test_support {

// The threads of this process, as the system counts them now.
int threads_of_this_process();

// The thread count once it has held still for a tenth of a second: a joined
// thread can stay in the system's count a little after the join (much longer
// under an emulator), while one that was never joined stays for good, and
// threads being made in the background come meanwhile.
int steady_thread_count();

}  // namespace mandel16::test_support
