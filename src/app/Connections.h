#pragma once

namespace vemble {

// Connects the calls that subsystems make into the ones above them (the Upcall members of each
// subsystem's *Calls struct, such as RegistryCalls or TrackerLayoutCalls), each to what the caller
// did directly before the build kept subsystems in order. Every program and test program calls it
// once before any service runs; calling it again changes nothing.
void connectSubsystems();

}  // namespace vemble
