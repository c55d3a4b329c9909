/*
 * Manages the life of counted byte blocks and the views on them. The constructors that take bytes
 * or a length get a block from allocate with a count of 1; copies and sub add an owner, and
 * release drops one. The writers mutable_data, reserve and append look at the count first and move
 * to a new block when it is not 1. A view may start anywhere in its block, so each access adds
 * m_offset, and moving to a new block sets it back to 0.
 */
#include "fetcher/ByteBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

ByteBuffer::Block* ByteBuffer::allocate(uint32_t capacity)
{
    // Header and bytes share one allocation. Only the header is constructed; the bytes stay
    // uninitialised, so the caller must fill what it exposes.
    void* memory = ::operator new(sizeof(Block) + capacity);
    Block* block = new (memory) Block;
    block->count.store(1, std::memory_order_relaxed);
    block->capacity = capacity;
    return block;
}

void ByteBuffer::release()
{
    // The last owner frees the block; acquire-release ordering makes every write of the other
    // owners visible before the memory goes.
    if (m_block && m_block->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // The memory came from plain operator new, so the destructor call and the deallocation are
        // separate steps.
        m_block->~Block();
        ::operator delete(m_block);
    }
    // Offset and length are left as they were: make_private relies on m_length surviving, and the
    // other callers set both themselves.
    m_block = nullptr;
}

ByteBuffer::ByteBuffer(uint32_t length)
{
    // A length of zero makes no block, so m_block stays null and the other methods must allow for
    // that.
    if (length == 0)
        return;
    m_block = allocate(length);
    std::memset(m_block->bytes(), 0, length);
    m_length = length;
}

ByteBuffer::ByteBuffer(const void* bytes, uint32_t length)
{
    if (length == 0)
        return;
    m_block = allocate(length);
    std::memcpy(m_block->bytes(), bytes, length);
    m_length = length;
}

ByteBuffer::ByteBuffer(std::string_view bytes)
    : ByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()))
{
}

ByteBuffer::~ByteBuffer()
{
    release();
}

ByteBuffer::ByteBuffer(const ByteBuffer& other)
    : m_block(other.m_block)
    , m_offset(other.m_offset)
    , m_length(other.m_length)
{
    // Relaxed order is enough here: `other` holds a reference, so the count cannot reach zero
    // meanwhile.
    if (m_block)
        m_block->count.fetch_add(1, std::memory_order_relaxed);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_block(other.m_block)
    , m_offset(other.m_offset)
    , m_length(other.m_length)
{
    // The reference moves without touching the count. The source must forget the block, or its
    // destructor would drop a reference it no longer owns.
    other.m_block = nullptr;
    other.m_offset = 0;
    other.m_length = 0;
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other)
{
    if (this != &other) {
        // Take the new reference before dropping the old one: both may be the same block.
        if (other.m_block)
            other.m_block->count.fetch_add(1, std::memory_order_relaxed);
        release();
        m_block = other.m_block;
        m_offset = other.m_offset;
        m_length = other.m_length;
    }
    return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_block = other.m_block;
        m_offset = other.m_offset;
        m_length = other.m_length;
        other.m_block = nullptr;
        other.m_offset = 0;
        other.m_length = 0;
    }
    return *this;
}

const uint8_t* ByteBuffer::data() const
{
    // Without a block the result points at a static byte rather than being null; the length is 0,
    // so nothing may be read through it.
    static const uint8_t nothing = 0;
    return m_block ? m_block->bytes() + m_offset : &nothing;
}

std::string_view ByteBuffer::view() const
{
    return { reinterpret_cast<const char*>(data()), m_length };
}

ByteBuffer ByteBuffer::sub(uint32_t offset, uint32_t length) const
{
    ByteBuffer result;
    if (offset >= m_length)
        return result;
    // Subtracting avoids the overflow that offset + length could have. On a view of 10 bytes,
    // sub(8, 5) gives min(5, 2) = 2 bytes.
    length = std::min(length, m_length - offset);
    if (length == 0)
        return result;
    result = *this;
    // Offsets add up: a sub at 4 of a view that starts at 3 starts at byte 7 of the block.
    result.m_offset = m_offset + offset;
    result.m_length = length;
    return result;
}

int32_t ByteBuffer::share_count() const
{
    return m_block ? m_block->count.load(std::memory_order_relaxed) : 0;
}

void ByteBuffer::make_private(uint32_t capacity)
{
    capacity = std::max(capacity, m_length);
    Block* block = allocate(capacity);
    if (m_length)
        std::memcpy(block->bytes(), data(), m_length);
    // Must follow the copy, since data() reads from the old block.
    release();
    m_block = block;
    m_offset = 0;
}

uint8_t* ByteBuffer::mutable_data()
{
    // The acquire load pairs with the release in fetch_sub, so a count of 1 means former owners
    // are done with the bytes.
    if (m_block && m_block->count.load(std::memory_order_acquire) != 1)
        make_private(m_length);
    return m_block ? m_block->bytes() + m_offset : nullptr;
}

void ByteBuffer::reserve(uint32_t capacity)
{
    bool shared = m_block && m_block->count.load(std::memory_order_acquire) != 1;
    // Room is counted from the view's start, not the block's. A block that fits is still replaced
    // when it is shared.
    bool fits = m_block && m_block->capacity - m_offset >= capacity;
    if (capacity > 0 && (shared || !fits))
        make_private(capacity);
}

void ByteBuffer::append(const void* bytes, uint32_t length)
{
    if (length == 0)
        return;
    uint32_t needed = m_length + length;
    // An unsigned sum that wraps comes out smaller than m_length, which is how overflow is caught.
    if (needed < m_length)
        throw std::bad_alloc();
    bool shared = m_block && m_block->count.load(std::memory_order_acquire) != 1;
    bool fits = m_block && m_block->capacity - m_offset >= needed;
    // A sole owner may overwrite whatever lies behind its view, since no other view of the block
    // remains.
    if (!shared && fits) {
        // The source may be a view of this very block; memmove copes with the overlap.
        std::memmove(m_block->bytes() + m_offset + m_length, bytes, length);
        m_length = needed;
        return;
    }
    // Grow by half again so that many small appends cost linear time in total. The old block
    // is released only after the copy, because `bytes` may point into it.
    uint32_t grown = m_length + m_length / 2;
    // With 100 bytes held, appending 10 allocates 150, while appending 80 allocates the needed
    // 180. If the growth itself wraps, the exact size is used.
    Block* block = allocate(std::max(needed, grown < m_length ? needed : grown));
    if (m_length)
        std::memcpy(block->bytes(), data(), m_length);
    std::memcpy(block->bytes() + m_length, bytes, length);
    release();
    m_block = block;
    m_offset = 0;
    m_length = needed;
}

void ByteBuffer::clear()
{
    // Gives up the block too, so room made by reserve is lost.
    release();
    m_offset = 0;
    m_length = 0;
}
