#pragma once

namespace vemble {

// Connects the calls that subsystems make into the ones above them (the Upcalls of StoreCalls,
// TrackerCalls, WorkspaceCalls, InputCalls and ServiceCalls), each to what the caller did
// directly before the build kept subsystems in order. Every program and test program calls it once
// before any service runs; calling it again changes nothing.
void connectSubsystems();

}  // namespace vemble
