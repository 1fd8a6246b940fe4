#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

// A text one thread writes from its start to its end while another reads what has arrived so far.
// The buffer is the writer's: it has room for the whole text and a zero behind it, and the writer
// writes each byte once, in order. The reader reads only the bytes the writer has reported, so the
// two never touch the same byte at the same time; the mutex hands each stretch over.
//
// When the writer ends early (a failed read), it puts a zero where the text stopped before it
// reports the end: the reader then sees a text that ends there, as if it were whole.
class CArrivingText {
public:
    CArrivingText() = default;
    CArrivingText(const CArrivingText&) = delete;
    CArrivingText& operator=(const CArrivingText&) = delete;

    // Writer: the first count bytes are written.
    void Arrived(size_t count);
    // Writer: nothing more will arrive; the byte behind the last one that arrived is a zero.
    void Ended();
    // Writer: whether the reader asked to stop.
    bool Stopped() const;

    // Reader: waits until more than count bytes have arrived or the text has ended. Returns how
    // many have arrived; ended tells whether that is all.
    size_t WaitBeyond(size_t count, bool& ended);
    // Reader: asks the writer to stop early.
    void Stop();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_arrived = 0;
    bool m_ended = false;
    bool m_stopped = false;
};
