// The allocator's memory policy for the program's executables.
#ifndef ORVANE_HOST_LIB_ALLOCATOR_H_
#define ORVANE_HOST_LIB_ALLOCATOR_H_

namespace orvane {

// Gives mimalloc an address range of its own (512 MiB, mapped but not touched, so it costs no
// resident memory until used). Large blocks (a 20 MB upload, SQLite's record buffer for it)
// then come from that range and go back to it when freed, instead of being mapped afresh and
// faulted in page by page each time: storing a 20 MB file takes about half the time. Memory
// once used stays with the process for reuse. Failure (no address space) changes nothing.
//
// REQUIRES: called at the start of main, before threads start. Any thread otherwise.
void ReserveAllocatorMemory();

}  // namespace orvane

#endif  // ORVANE_HOST_LIB_ALLOCATOR_H_
