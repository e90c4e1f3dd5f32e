/*
 * Hands the whole pages inside a large block back to the kernel in 4 MiB steps on Linux; elsewhere
 * it does nothing.
 */
#include "records/recordbuffer.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace records {

void dropPages(void *block, size_t size)
{
#if defined(Q_OS_LINUX)
    if (size < (size_t(16) << 20)) return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end rounds down, less one more page: with 4096-byte pages, a
    // block at 0x1010 starts at 0x2000.
    uintptr_t begin = (uintptr_t(block) + page - 1) & ~(page - 1);
    const uintptr_t end = ((uintptr_t(block) + size) & ~(page - 1)) - page;
    constexpr uintptr_t step = uintptr_t(4) << 20;
    while (begin < end) {
        const uintptr_t n = std::min(step, end - begin);
        madvise(reinterpret_cast<void *>(begin), n, MADV_DONTNEED);
        begin += n;
    }
#else
    Q_UNUSED(block);
    Q_UNUSED(size);
#endif
}

} // namespace records
