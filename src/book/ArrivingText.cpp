/*
 * Hands a text from a writing thread to a reading one: the writer's reports update the counts
 * under the mutex and wake the reader waiting on them.
 */
#include "book/ArrivingText.h"

void CArrivingText::Arrived(size_t count) {
    {
        std::lock_guard lock(m_mutex);
        m_arrived = count;
    }
    m_changed.notify_one();
}

void CArrivingText::Ended() {
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_one();
}

bool CArrivingText::Stopped() const {
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

size_t CArrivingText::WaitBeyond(size_t count, bool& ended) {
    std::unique_lock lock(m_mutex);
    // The predicate is rechecked on every wakeup, so a spurious one never returns early.
    m_changed.wait(lock, [this, count] { return m_ended || m_arrived > count; });
    ended = m_ended;
    return m_arrived;
}

void CArrivingText::Stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
}
