// The toolkit's own log messages (its errors, warnings and notes) go to standard error as lines
// "brivelo: wx error: ...". A window program's default log target shows them in modal message
// boxes: such a box takes the keys and says nothing, so a blind player would be stuck in silence.
#pragma once

namespace brivelo {

// Call before the toolkit starts. The toolkit owns the new target and deletes it at its end.
void send_toolkit_log_to_stderr();

}  // namespace brivelo
