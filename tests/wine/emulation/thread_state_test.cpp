// The i686 Wine tests run under QEMU's user mode (see scripts/install-wine-i386.sh and its
// preload library, tests/wine/fixture/qemu_i386_mend.c). QEMU keeps one global descriptor table
// for all the threads of a process, so a thread that loads the C library's TLS selector again
// can find another thread's base there and run on that thread's C library state. These cases
// watch each thread's thread pointer through everything that loads the selector again under
// Wine: a thread's start, a signal's return, an exception continued, a user APC. Only
// meaningful under 32-bit Wine on Linux, whose %gs is the C library's there.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

namespace {

constexpr DWORD kContinuedCode = 0xE0000001;
// Past the number of entries that the preload library hands out, so that entries of ended
// threads are taken again.
constexpr int kEndedThreads = 600;
constexpr int kThreadsAtOnce = 24;

std::uintptr_t ThreadPointer() {
    std::uintptr_t pointer;
    // The C library's thread descriptor points at itself from %gs:8.
    __asm__ volatile("movl %%gs:8, %0" : "=r"(pointer));
    return pointer;
}

LONG CALLBACK ContinueOwnException(EXCEPTION_POINTERS* pointers) {
    return pointers->ExceptionRecord->ExceptionCode == kContinuedCode ? EXCEPTION_CONTINUE_EXECUTION
                                                                      : EXCEPTION_CONTINUE_SEARCH;
}

// What one thread saw of its thread pointer.
struct Seen {
    std::uintptr_t at_start = 0;
    std::uintptr_t after_exception = 0;
    std::uintptr_t in_apc = 0;
};

struct Worker {
    Seen seen;
    HANDLE release = nullptr;
};

// Emulated, a thread's start takes up to a few hundred ms on a busy machine.
constexpr DWORD kWaitMs = 60000;

template <typename Done>
bool WaitUntil(Done done) {
    const ULONGLONG end = GetTickCount64() + kWaitMs;
    while (!done()) {
        if (GetTickCount64() > end) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

void CALLBACK RecordInApc(ULONG_PTR worker) {
    reinterpret_cast<Worker*>(worker)->seen.in_apc = ThreadPointer();
}

DWORD WINAPI RunWorker(void* argument) {
    auto* worker = static_cast<Worker*>(argument);
    worker->seen.at_start = ThreadPointer();
    RaiseException(kContinuedCode, 0, 0, nullptr);
    worker->seen.after_exception = ThreadPointer();
    while (WaitForSingleObjectEx(worker->release, INFINITE, TRUE) == WAIT_IO_COMPLETION) {
    }
    return 0;
}

// Another thread that keeps taking access violations, each one a signal and its return, while
// the case's threads start and run.
class EmulatedThreadState : public ::testing::Test {
protected:
    void SetUp() override {
        handler_ = AddVectoredExceptionHandler(1, ContinueOwnException);
        ASSERT_NE(handler_, nullptr);
        release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(release_, nullptr);
        faulter_ = CreateThread(nullptr, 0, &EmulatedThreadState::TakeFaults, this, 0, nullptr);
        ASSERT_NE(faulter_, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return faults_.load() >= 10; }));
    }

    void TearDown() override {
        stop_ = true;
        if (faulter_ != nullptr) {
            EXPECT_EQ(WaitForSingleObject(faulter_, 10000), WAIT_OBJECT_0);
            CloseHandle(faulter_);
        }
        if (release_ != nullptr) {
            CloseHandle(release_);
        }
        if (handler_ != nullptr) {
            RemoveVectoredExceptionHandler(handler_);
        }
    }

    // Starts `count` workers, queues an APC to each once all have continued their exception,
    // and ends them; returns what each saw.
    std::vector<Seen> RunWorkers(int count) {
        std::vector<Worker> workers(count);
        std::vector<HANDLE> threads;
        ResetEvent(release_);
        for (Worker& worker : workers) {
            worker.release = release_;
            HANDLE thread = CreateThread(nullptr, 0, RunWorker, &worker, 0, nullptr);
            EXPECT_NE(thread, nullptr) << "thread " << threads.size() << ": " << GetLastError();
            if (thread != nullptr) {
                threads.push_back(thread);
            }
        }
        for (std::size_t i = 0; i < threads.size(); ++i) {
            EXPECT_TRUE(WaitUntil([&] { return workers[i].seen.after_exception != 0; }))
                << "thread " << i << " did not continue its exception";
        }
        for (std::size_t i = 0; i < threads.size(); ++i) {
            QueueUserAPC(RecordInApc, threads[i], reinterpret_cast<ULONG_PTR>(&workers[i]));
        }
        for (std::size_t i = 0; i < threads.size(); ++i) {
            EXPECT_TRUE(WaitUntil([&] { return workers[i].seen.in_apc != 0; }))
                << "thread " << i << " ran no APC";
        }
        SetEvent(release_);
        for (HANDLE thread : threads) {
            EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
            CloseHandle(thread);
        }
        std::vector<Seen> seen;
        for (const Worker& worker : workers) {
            seen.push_back(worker.seen);
        }
        return seen;
    }

    // Each thread kept one thread pointer, its own: no other thread that ran beside it, nor
    // the main thread, had it.
    void ExpectOwnThreadPointers(const std::vector<Seen>& seen) {
        std::set<std::uintptr_t> distinct;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_NE(seen[i].at_start, 0u) << "thread " << i;
            EXPECT_NE(seen[i].at_start, main_pointer_) << "thread " << i << " started on main's";
            EXPECT_EQ(seen[i].after_exception, seen[i].at_start) << "thread " << i;
            EXPECT_EQ(seen[i].in_apc, seen[i].at_start) << "thread " << i;
            distinct.insert(seen[i].at_start);
        }
        EXPECT_EQ(distinct.size(), seen.size()) << "threads that ran at once shared one";
        EXPECT_EQ(ThreadPointer(), main_pointer_) << "the main thread's moved";
    }

    const std::uintptr_t main_pointer_ = ThreadPointer();
    std::atomic<long> faults_{0};
    std::atomic<bool> faulter_moved_{false};

private:
    static DWORD WINAPI TakeFaults(void* argument) {
        auto* self = static_cast<EmulatedThreadState*>(argument);
        const std::uintptr_t own = ThreadPointer();
        while (!self->stop_) {
            // Wine reserves the lowest 64 KiB: the read faults and IsBadReadPtr catches it.
            IsBadReadPtr(reinterpret_cast<const void*>(0x1000), 4);
            if (ThreadPointer() != own) {
                self->faulter_moved_ = true;
            }
            ++self->faults_;
        }
        return 0;
    }

    PVOID handler_ = nullptr;
    HANDLE release_ = nullptr;
    HANDLE faulter_ = nullptr;
    std::atomic<bool> stop_{false};
};

TEST_F(EmulatedThreadState, ThreadsStartedBesideAFaultingThreadKeepTheirOwn) {
    ExpectOwnThreadPointers(RunWorkers(kThreadsAtOnce));
    EXPECT_FALSE(faulter_moved_) << "the faulting thread's moved after " << faults_ << " faults";
}

TEST_F(EmulatedThreadState, ThreadsStartedAfterOthersEndedKeepTheirOwn) {
    for (int started = 0; started < kEndedThreads && !HasFailure(); started += kThreadsAtOnce) {
        ExpectOwnThreadPointers(RunWorkers(kThreadsAtOnce));
    }
    EXPECT_FALSE(faulter_moved_) << "the faulting thread's moved after " << faults_ << " faults";
}

}  // namespace
