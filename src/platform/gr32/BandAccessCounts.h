#pragma once

// Process-wide counts kept by TBitmap32, for checks that routines writing
// rows from several threads take their row pointers before their loops.
namespace qv {

// Writing pixel accesses made inside the bands of a parallel loop; each took
// the lock that orders a copy of shared pixels.
long InBandWriteAccesses();
// Copies of a shared picture one band made while the others waited.
long InBandCopies();

}  // namespace qv
