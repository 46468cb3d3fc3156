// The record of this run: written once, when the run ends however it ends.
#pragma once

namespace lnx {

// Writes the run's line unless it is written already; says once on stderr
// when it cannot, unless the run has failed (and said why) already.
void FinishRecord();

}  // namespace lnx
