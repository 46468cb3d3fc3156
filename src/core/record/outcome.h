// How a run of the program ended, as its record says: one type for the
// program (which notes a failure or the ceiling through the platform) and
// the record's writer.
#pragma once

namespace record {

enum class Outcome {
  Pending,    // nothing noted yet
  Opened,     // the open was handed over
  Cancelled,  // closed, or ended, before opening
  Failed,     // the open failed
  Ceiling,    // opened at the ceiling, conditions missing
};

}  // namespace record
