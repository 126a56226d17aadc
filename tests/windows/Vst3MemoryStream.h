/*
 * Declares an in-memory byte stream that answers both the plain and the sizeable stream
 * interfaces, so tests can hand it to a plug-in's state calls and then inspect the bytes.
 */
#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <atomic>
#include <vector>

// The host side of a VST3 state stream: a growable block of bytes with a read/write position, which
// tells its size as hosts' memory streams do.
class Vst3MemoryStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    Vst3MemoryStream() = default;
    explicit Vst3MemoryStream (std::vector<char> initialData);
    virtual ~Vst3MemoryStream() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                         Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode,
                                        Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

    // Gives every byte written so far, including any that lie beyond the cursor.
    const std::vector<char>& getData() const noexcept { return data; }
    // Moves only the cursor and leaves the bytes alone, so the same state can be read again by a
    // second setState call.
    void rewind() noexcept { position = 0; }

private:
    std::vector<char> data;
    // Can exceed data.size() after seek or setStreamSize.
    std::size_t position = 0;
    // Starts at one for the creator's reference. release never frees the object, so its own scope
    // decides how long it lives.
    std::atomic<Steinberg::uint32> refCount{1};
};
