#pragma once

// Clang's thread-safety annotations: which lock guards a member, which locks a function needs or
// takes. Clang checks them with -Wthread-safety (scripts/check-clang); other compilers see nothing.

#if defined(__clang__)
#define VEMBLE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VEMBLE_THREAD_ANNOTATION(x)
#endif

// A type that is a lock; `kind` names it in messages ("mutex").
#define VEMBLE_CAPABILITY(kind) VEMBLE_THREAD_ANNOTATION(capability(kind))
// A guard object that holds a lock from its construction to its destruction.
#define VEMBLE_SCOPED_CAPABILITY VEMBLE_THREAD_ANNOTATION(scoped_lockable)
// A member read or written only while the lock is held.
#define VEMBLE_GUARDED_BY(lock) VEMBLE_THREAD_ANNOTATION(guarded_by(lock))
// A pointer whose pointee is read or written only while the lock is held.
#define VEMBLE_PT_GUARDED_BY(lock) VEMBLE_THREAD_ANNOTATION(pt_guarded_by(lock))
// The caller holds the lock.
#define VEMBLE_REQUIRES(...) VEMBLE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The caller does not hold the lock (the function takes it).
#define VEMBLE_EXCLUDES(...) VEMBLE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function takes the lock and returns holding it.
#define VEMBLE_ACQUIRE(...) VEMBLE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// The function releases the lock the caller held.
#define VEMBLE_RELEASE(...) VEMBLE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The function takes the lock when it returns `result`.
#define VEMBLE_TRY_ACQUIRE(...) VEMBLE_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// The function returns the lock the caller must hold for what it returns.
#define VEMBLE_RETURN_CAPABILITY(lock) VEMBLE_THREAD_ANNOTATION(lock_returned(lock))
// The lock primitives' own bodies, which the analysis cannot follow.
#define VEMBLE_NO_THREAD_SAFETY_ANALYSIS VEMBLE_THREAD_ANNOTATION(no_thread_safety_analysis)
