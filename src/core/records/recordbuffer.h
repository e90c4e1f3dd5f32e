#pragma once
// Memory helpers of a register list: the buffers of its indexes and the
// hand-back of a large block's pages before it is freed.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace records {

// Gives the pages of a large block back to the kernel a few megabytes at a
// time, before the block is freed. Unmapping a hundred megabytes in one
// call holds the process's memory map for tens of milliseconds, and every
// thread that touches a new page meanwhile waits: the UI thread too. Only
// whole pages inside the block are given back (the allocator's own words
// around it are left alone); their contents are not needed any more.
void dropPages(void *block, size_t size);

// The list's own buffers: plain memory grown and trimmed with realloc, so
// that trimming the room left over after a read (reserved for records of a
// few hundred bytes) gives the rest back where it is instead of copying
// the used part into a new block beside the old one; their pages are given
// back as dropPages does when they are freed.
template <typename T> class Buffer
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Buffer() = default;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    Buffer(Buffer &&other) noexcept { swap(other); }
    Buffer &operator=(Buffer &&other) noexcept
    {
        Buffer moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~Buffer()
    {
        if (!m_data) return;
        dropPages(m_data, m_capacity * sizeof(T));
        std::free(m_data);
    }

    [[nodiscard]] size_t size() const { return m_size; }
    [[nodiscard]] size_t capacity() const { return m_capacity; }
    [[nodiscard]] T *data() { return m_data; }
    [[nodiscard]] const T *data() const { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }
    [[nodiscard]] const T *begin() const { return m_data; }
    [[nodiscard]] const T *end() const { return m_data + m_size; }
    [[nodiscard]] T *begin() { return m_data; }
    [[nodiscard]] T *end() { return m_data + m_size; }

    void clear() { m_size = 0; }
    void reserve(size_t n)
    {
        if (n > m_capacity) reallocate(n);
    }
    // New elements are value-initialised.
    void resize(size_t n)
    {
        if (n > m_capacity) reallocate(std::max(n, m_capacity * 2));
        for (size_t i = m_size; i < n; ++i)
            new (m_data + i) T{};
        m_size = n;
    }
    template <typename... A> void emplace_back(A &&...args)
    {
        if (m_size == m_capacity) reallocate(std::max<size_t>(16, m_capacity * 2));
        new (m_data + m_size) T{std::forward<A>(args)...};
        ++m_size;
    }
    void append(std::string_view text) requires std::is_same_v<T, char>
    {
        if (m_size + text.size() > m_capacity)
            reallocate(std::max(m_size + text.size(), m_capacity * 2));
        if (!text.empty()) std::memcpy(m_data + m_size, text.data(), text.size());
        m_size += text.size();
    }
    void shrink_to_fit()
    {
        if (m_size < m_capacity) reallocate(m_size);
    }

private:
    void reallocate(size_t n)
    {
        if (n == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
            return;
        }
        void *p = std::realloc(m_data, n * sizeof(T));
        if (!p) throw std::bad_alloc();
        m_data = static_cast<T *>(p);
        m_capacity = n;
    }
    void swap(Buffer &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace records
