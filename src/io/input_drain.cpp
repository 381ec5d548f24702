#include "io/input_drain.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace qor {

namespace {

// Sixteen times what a pipe holds by default: enough for the thread to go on
// while the job's reader is busy, and its pages are touched once per process.
constexpr std::uint64_t kRingSize = std::uint64_t{1} << 20;

class Drain {
public:
    ~Drain() { Stop(); }

    void Start(int fd) {
        if (thread_.joinable() || ended_ || (tail_ > head_ && fd != fd_)) return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return;
        if (wake_ < 0) wake_ = ::eventfd(0, EFD_CLOEXEC);
        if (wake_ < 0) return;
        if (ring_.empty()) ring_.resize(kRingSize);
        fd_ = fd;
        stop_ = false;
        // The thread takes no signal: the handlers run on the job's thread.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        if (::pthread_sigmask(SIG_SETMASK, &all, &previous) != 0) return;
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread: the reads go to the pipe themselves.
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    void Stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        room_.notify_one();
        const std::uint64_t one = 1;
        while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
        std::uint64_t drained = 0;
        while (::read(wake_, &drained, sizeof drained) < 0 && errno == EINTR) {
        }
    }

    bool Serves(int fd) {
        std::lock_guard lock(mutex_);
        return fd == fd_ && (thread_.joinable() || tail_ > head_ || ended_);
    }

    std::int32_t Take(std::uint8_t* buffer, std::uint32_t count) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        {
            std::unique_lock lock(mutex_);
            bytes_.wait(lock, [this] { return tail_ > head_ || ended_ || stop_; });
            head = head_;
            tail = tail_;
            if (tail == head) {
                if (!ended_) return 0;  // cannot be: Serves said so
                // The end is given once; a later read asks the input itself.
                ended_ = false;
                fd_ = -1;
                if (error_ != 0) {
                    errno = error_;
                    error_ = 0;
                    return -1;
                }
                return 0;
            }
        }
        // Only this thread moves head_ and the thread writes only behind
        // tail_, so the bytes between them can be copied without the lock.
        const std::uint64_t n = std::min<std::uint64_t>(count, tail - head);
        const std::uint64_t at = head % kRingSize;
        const std::uint64_t first = std::min(n, kRingSize - at);
        std::memcpy(buffer, ring_.data() + at, static_cast<std::size_t>(first));
        std::memcpy(buffer + first, ring_.data(), static_cast<std::size_t>(n - first));
        {
            std::lock_guard lock(mutex_);
            head_ += n;
        }
        room_.notify_one();
        return static_cast<std::int32_t>(n);
    }

private:
    void Run() {
        for (;;) {
            std::uint64_t tail = 0;
            std::uint64_t free = 0;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [this] { return stop_ || tail_ - head_ < kRingSize; });
                if (stop_) return;
                tail = tail_;
                free = kRingSize - (tail_ - head_);
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                Finish(errno);
                return;
            }
            if (fds[1].revents != 0) return;
            const std::uint64_t at = tail % kRingSize;
            const std::uint64_t span = std::min(free, kRingSize - at);
            const ssize_t r = ::read(fd_, ring_.data() + at, static_cast<std::size_t>(span));
            if (r < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
                Finish(errno);
                return;
            }
            if (r == 0) {
                Finish(0);
                return;
            }
            {
                std::lock_guard lock(mutex_);
                tail_ += static_cast<std::uint64_t>(r);
            }
            bytes_.notify_one();
        }
    }

    void Finish(int error) {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            error_ = error;
        }
        bytes_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable bytes_;  // bytes came, or the end
    std::condition_variable room_;   // the ring has room, or the thread is to stop
    std::vector<std::uint8_t> ring_;
    std::uint64_t head_ = 0;  // bytes taken so far
    std::uint64_t tail_ = 0;  // bytes read so far
    bool ended_ = false;      // the thread met the end of the input (or error_)
    int error_ = 0;
    bool stop_ = false;
    int fd_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

Drain& TheDrain() {
    static Drain drain;
    return drain;
}

}  // namespace

void StartInputDrain(int fd) { TheDrain().Start(fd); }
void StopInputDrain() { TheDrain().Stop(); }
bool InputDrainServes(int fd) { return TheDrain().Serves(fd); }
std::int32_t TakeDrainedInput(std::uint8_t* buffer, std::uint32_t count) { return TheDrain().Take(buffer, count); }

}  // namespace qor
