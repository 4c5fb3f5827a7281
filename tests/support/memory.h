#pragma once

#include <QtGlobal>

namespace lantira::test {

// Peak resident memory of this process in KiB (-1 where the system does not tell, and under
// AddressSanitizer, whose own use it would be).
qint64 peakKiB();
// Starts measuring the peak afresh from the current use.
void resetPeak();

} // namespace lantira::test
