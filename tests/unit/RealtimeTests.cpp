// Counts heap allocations made on the audio thread by replacing the global allocation functions of
// this test binary (and, without sanitizers, malloc and friends too). Only the thread that asks for
// counting is counted, so the update check's own thread does not disturb the result.

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKARVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SKARVEL_SANITIZED 1
#endif
#endif

namespace
{
// Each thread has its own copy of these, so allocations on other threads, such as the update
// check's, never reach the counters of the thread under test. Nothing is counted unless counting
// is set.
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long deallocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

inline void noteDeallocation (void* p) noexcept
{
    if (counting && p != nullptr)
        ++deallocations;
}

// Backs every throwing operator new. A request for zero bytes asks malloc for one, so each new
// still yields its own non-null pointer, and a null result becomes std::bad_alloc as operator new
// requires.
void* allocate (std::size_t size)
{
    noteAllocation();

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    // The alignment is raised to at least the size of a pointer, and the size is rounded up to a
    // multiple of it as aligned_alloc wants; for example, size 10 with alignment 16 gives (10 +
    // 15) / 16 * 16 = 16 bytes.
    const auto align = std::max ((std::size_t) alignment, sizeof (void*));

    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;

    throw std::bad_alloc();
}

// Every operator delete form ends here, since both allocate and allocateAligned hand out memory
// that std::free accepts. A null pointer is passed on but not counted.
void release (void* p) noexcept
{
    noteDeallocation (p);
    std::free (p);
}

// Allocations on this thread while one of these is alive are counted.
struct CountOnThisThread final
{
    // Clears the counters before counting starts, so each scope reports only what happened inside
    // it. The destructor stops counting but leaves the totals for reading.
    CountOnThisThread() noexcept
    {
        allocations = 0;
        deallocations = 0;
        counting = true;
    }

    ~CountOnThisThread() { counting = false; }
};
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
// The nothrow form reuses allocate and turns its bad_alloc into a null result.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}

#if !SKARVEL_SANITIZED
// The C allocation functions too, forwarded to the C library's own; the sanitizers replace these
// themselves, so their builds count operator new and delete only.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    // Each replacement counts and then calls the matching __libc_ entry directly; calling malloc
    // by name here would recurse into this same function.
    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        // posix_memalign reports its outcome through the return value, 0 on success and ENOMEM
        // when no memory came back, not through errno.
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        noteDeallocation (p);
        __libc_free (p);
    }
}
#endif

TEST (RealtimeSafety, TheCounterSeesAllocations)
{
    long counted = 0, freed = 0;
    {
        CountOnThisThread scope;
        auto* p = new int (3);
        delete p;
        std::vector<double> v (100);
        // The totals are taken inside the scope, before the vector is destroyed and before the
        // destructor stops counting.
        counted = allocations;
        freed = deallocations;
    }
    // Only lower bounds here: when the C functions are replaced too, the std::malloc and std::free
    // inside allocate and release reach those replacements, so one new or delete is counted twice.
    EXPECT_GE (counted, 2);
    EXPECT_GE (freed, 1);

#if !SKARVEL_SANITIZED
    {
        CountOnThisThread scope;
        void* p = std::malloc (10);
        std::free (p);
        counted = allocations;
        freed = deallocations;
    }
    // A direct malloc and free each pass through exactly one counting function, so these counts
    // are exact.
    EXPECT_EQ (counted, 1);
    EXPECT_EQ (freed, 1);
#endif
}

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    struct Case
    {
        const char* name;
        bool mono;
        int announced;
        int length;
        bool powerOn;
    };

    // Block lengths are set against the size announced to prepare (equal, shorter, more than three
    // times longer, and zero) in stereo and mono, with the power switch on and off.
    const Case cases[] = {
        {"stereo, announced size", false, 512, 512, true},
        {"stereo, shorter", false, 512, 100, true},
        {"stereo, three times longer", false, 512, 1536 + 7, true},
        {"stereo, power off, longer", false, 64, 1000, false},
        {"mono, announced size", true, 256, 256, true},
        {"mono, longer", true, 256, 1000, true},
        {"stereo, empty", false, 512, 0, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SkarvelAudioProcessor processor;

        if (c.mono)
        {
            ASSERT_TRUE (testHelpers::setMono (processor));
        }

        testHelpers::prepare (processor, 48000.0, c.announced);
        testHelpers::apply (processor, {0.4, 0.7, 0.6, 0.8, true});
        processor.powerParam->setValueNotifyingHost (c.powerOn ? 1.0f : 0.0f);

        // The input data and both buffers are made before counting starts, so their allocations do
        // not count against processBlock.
        const auto data = testHelpers::floatNoise (c.mono ? 1 : 2, c.length, 1.0, 77);
        auto floatBuffer = testHelpers::toBuffer<float> (data);
        auto doubleBuffer = testHelpers::toBuffer<double> (data);
        juce::MidiBuffer midi;

        long counted = 0, freed = 0;
        {
            CountOnThisThread scope;

            // Three rounds of float and double blocks, so that an allocation on any call, not only
            // the first after prepare, shows in the counts.
            for (int repeat = 0; repeat < 3; ++repeat)
            {
                processor.processBlock (floatBuffer, midi);
                processor.processBlock (doubleBuffer, midi);
            }

            counted = allocations;
            freed = deallocations;
        }

        EXPECT_EQ (counted, 0);
        EXPECT_EQ (freed, 0);
    }
}
