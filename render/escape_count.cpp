/*
 * Emits the Esc-polling instantiation that the header's extern template declares.
 */
#include "render/escape_count.h"

namespace mandel16 {

template float escape_count<EscKeyPoll>(Machine&, double, double, float);

}  // namespace mandel16
