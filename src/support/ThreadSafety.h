#pragma once

// Clang's thread-safety analysis: a member names the lock that guards it, a function the locks it needs or must not
// hold, and a clang build with -Wthread-safety checks every access at compile time. Other compilers see nothing.
//
//     support::Mutex mutex_;
//     int count_ GUARDED_BY(mutex_);
//     void grow() REQUIRES(mutex_);
//     void report() EXCLUDES(mutex_);
//
// A lambda run at once under its caller's lock is analysed on its own, as if no lock were held: give it
// `REQUIRES(mutex_)` when it is called where the analysis can see it, or begin it with `mutex_.assertHeld()`.

#if defined(__clang__)
#define ORVALA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORVALA_THREAD_ANNOTATION(x)
#endif

/// A type that is a lock.
#define CAPABILITY(name) ORVALA_THREAD_ANNOTATION(capability(name))
/// An object that holds a lock from its construction to its destruction.
#define SCOPED_CAPABILITY ORVALA_THREAD_ANNOTATION(scoped_lockable)

/// Read and written only with that lock held.
#define GUARDED_BY(lock) ORVALA_THREAD_ANNOTATION(guarded_by(lock))
/// What the pointer points to is read and written only with that lock held.
#define PT_GUARDED_BY(lock) ORVALA_THREAD_ANNOTATION(pt_guarded_by(lock))

/// The caller holds these locks.
#define REQUIRES(...) ORVALA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
/// The caller does not hold these locks: the function takes them itself.
#define EXCLUDES(...) ORVALA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

#define ACQUIRE(...) ORVALA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ORVALA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
/// Holds the lock when it returns that value.
#define TRY_ACQUIRE(...) ORVALA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
/// Returns only when the lock is held.
#define ASSERT_CAPABILITY(lock) ORVALA_THREAD_ANNOTATION(assert_capability(lock))
/// Returns a reference to that lock.
#define RETURN_CAPABILITY(lock) ORVALA_THREAD_ANNOTATION(lock_returned(lock))

/// For the few functions whose locking the analysis cannot follow; say why beside it.
#define NO_THREAD_SAFETY_ANALYSIS ORVALA_THREAD_ANNOTATION(no_thread_safety_analysis)
