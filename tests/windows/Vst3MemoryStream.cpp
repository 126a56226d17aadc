/*
 * Keeps a state stream in memory as one byte vector with one cursor. write copies at the cursor
 * and grows the vector when it would run past the end, read copies only what lies between the
 * cursor and the end, and seek moves the cursor without touching the bytes, so the cursor may
 * stand past the end. The reference count only goes up and down and never frees the object.
 * queryInterface hands out this same object under both stream interfaces.
 */
#include "Vst3MemoryStream.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

Vst3MemoryStream::Vst3MemoryStream (std::vector<char> initialData)
    : data (std::move (initialData))
{
}

tresult PLUGIN_API Vst3MemoryStream::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IBStream::iid))
    {
        // Each interface handed out adds a reference, which the caller's release later takes back.
        addRef();
        *obj = static_cast<IBStream*> (this);
        return kResultOk;
    }

    if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
    {
        addRef();
        *obj = static_cast<ISizeableStream*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Vst3MemoryStream::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API Vst3MemoryStream::release()
{
    // Streams live on the test's stack; the count only has to stay balanced.
    return --refCount;
}

tresult PLUGIN_API Vst3MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Clamping position to the size keeps the subtraction from wrapping when a seek left the
    // cursor past the end: with 10 bytes and position 14, available is 10 - 10 = 0, so the read
    // copies nothing and still succeeds.
    const auto available = data.size() - std::min (position, data.size());
    // A negative request counts as zero, and a request of 100 bytes with 6 available copies 6.
    const auto count = std::min (available, static_cast<std::size_t> (std::max (numBytes, 0)));

    // An empty stream has no bytes to point at, even for a copy of none.
    if (count > 0)
        std::memcpy (buffer, data.data() + position, count);

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32> (count);

    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;

    const auto end = position + static_cast<std::size_t> (numBytes);

    // Writing from a cursor past the end grows the vector to the new end, and the gap is
    // zero-filled: 4 bytes written at position 12 of 10 gives 16 bytes, of which bytes 10 and 11
    // are zero.
    if (end > data.size())
        data.resize (end);

    std::memcpy (data.data() + position, buffer, static_cast<std::size_t> (numBytes));
    position = end;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 base = 0;

    // Any mode other than current or end counts from the start.
    if (mode == kIBSeekCur)
        base = static_cast<int64> (position);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64> (data.size());

    const auto target = base + pos;

    // Only a negative target is refused. A target past the end is kept, and reads from there
    // return no bytes.
    if (target < 0)
        return kInvalidArgument;

    position = static_cast<std::size_t> (target);

    if (result != nullptr)
        *result = target;

    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = static_cast<int64> (position);
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::getStreamSize (int64& size)
{
    size = static_cast<int64> (data.size());
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;

    // The cursor is left where it was, so shrinking can put it past the end.
    data.resize (static_cast<std::size_t> (size));
    return kResultOk;
}
