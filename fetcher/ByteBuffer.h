#pragma once
// A view (offset, length) on a shared, reference-counted block of bytes. Copying a ByteBuffer
// shares the block; a writer takes a private copy of the viewed bytes first when the block is
// shared with anyone else (copy-on-write). Bodies, chunks and the data handed to request
// listeners are ByteBuffer values; a chunk made on a transfer's worker thread and read on the
// main thread shares its block safely, since the count is changed atomically.

#include <atomic>
#include <cstdint>
#include <string_view>

class ByteBuffer {
public:
    ByteBuffer() = default;
    // A buffer of `length` zero bytes.
    explicit ByteBuffer(uint32_t length);
    // A private copy of `length` bytes at `bytes`.
    ByteBuffer(const void* bytes, uint32_t length);
    explicit ByteBuffer(std::string_view bytes);
    ~ByteBuffer();

    ByteBuffer(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    uint32_t size() const { return m_length; }
    bool is_empty() const { return m_length == 0; }
    const uint8_t* data() const;
    std::string_view view() const;

    // The bytes at [offset, offset + length) of this view, sharing the block. The range is
    // clipped to the view.
    ByteBuffer sub(uint32_t offset, uint32_t length) const;

    // Writable bytes of the view; takes a private copy first when the block is shared.
    uint8_t* mutable_data();
    // Appends bytes at the end of the view, growing (or privately copying) the block as needed.
    void append(const void* bytes, uint32_t length);
    void append(const ByteBuffer& other) { append(other.data(), other.size()); }
    // Makes sure that `capacity` bytes fit behind the view's start without another allocation.
    void reserve(uint32_t capacity);
    void clear();

    // How many ByteBuffer values share this one's block (0 for an empty buffer without one).
    int32_t share_count() const;

private:
    struct Block {
        std::atomic<int32_t> count;
        uint32_t capacity;
        // The bytes follow the header in the same allocation.
        uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    };
    static Block* allocate(uint32_t capacity);
    void release();
    // Gives this buffer a block of its own holding the viewed bytes, with room for `capacity`
    // bytes, and resets the offset to 0.
    void make_private(uint32_t capacity);

    Block* m_block { nullptr };
    uint32_t m_offset { 0 };
    uint32_t m_length { 0 };
};
