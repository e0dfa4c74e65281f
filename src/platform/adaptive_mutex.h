// A lock that a thread finding it taken tries a while before it sleeps, and the condition to
// wait on under it, for locks held a few steps at a time by many threads. The lock is a
// pthread mutex made with that kind from the start; it works with std::lock_guard and
// std::unique_lock.
#pragma once

#include <pthread.h>

#include <mutex>

namespace talveno {

class AdaptiveMutex {
 public:
  AdaptiveMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);  // else a plain mutex
    pthread_mutex_init(&m_, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  ~AdaptiveMutex() { pthread_mutex_destroy(&m_); }
  AdaptiveMutex(const AdaptiveMutex&) = delete;
  AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;
  void lock() { pthread_mutex_lock(&m_); }
  bool try_lock() { return pthread_mutex_trylock(&m_) == 0; }
  void unlock() { pthread_mutex_unlock(&m_); }

 private:
  friend class AdaptiveCondition;
  pthread_mutex_t m_;
};

class AdaptiveCondition {
 public:
  AdaptiveCondition() { pthread_cond_init(&c_, nullptr); }
  ~AdaptiveCondition() { pthread_cond_destroy(&c_); }
  AdaptiveCondition(const AdaptiveCondition&) = delete;
  AdaptiveCondition& operator=(const AdaptiveCondition&) = delete;
  // Waits under `lk` (locked) until `done()` holds.
  template <class Pred>
  void wait(std::unique_lock<AdaptiveMutex>& lk, Pred done) {
    while (!done()) pthread_cond_wait(&c_, &lk.mutex()->m_);
  }
  void notify_one() { pthread_cond_signal(&c_); }
  void notify_all() { pthread_cond_broadcast(&c_); }

 private:
  pthread_cond_t c_;
};

}  // namespace talveno
