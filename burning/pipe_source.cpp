/*
 * Serves a libburn track from a pipe through a 1 MiB memory buffer. MakePipeSource allocates the
 * state and fills the burn_source callback table. PipeRead copies from the buffer and calls Refill
 * only when it is used up, counting each byte handed over. PipeSetSize may change the announced
 * size, which PipeSourceFellShort compares with the delivered count once the pipe has ended;
 * PipeFree deletes the state.
 */
#include "pipe_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace slidora {
namespace {

struct PipeSourceData {
    int fd = -1;
    off_t size = 0;
    std::vector<unsigned char> buffer;
    size_t pos = 0;
    size_t len = 0;
    bool eof = false;
    off_t delivered = 0;
};

// Refills the buffer; a few large reads, so the tool is not stopped for every block.
int Refill(PipeSourceData& d) {
    // PipeRead calls this only on a used-up buffer, so nothing is lost by starting over; EINTR is
    // retried and end of pipe is noted in eof.
    d.pos = d.len = 0;
    while (d.len < d.buffer.size()) {
        ssize_t r = read(d.fd, d.buffer.data() + d.len, d.buffer.size() - d.len);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0) {
            d.eof = true;
            break;
        }
        d.len += static_cast<size_t>(r);
        // With a tool writing 20000 bytes per read, four reads give 80000 bytes and the loop
        // stops, well short of the 1 MiB buffer.
        if (d.len >= 65536)
            break;  // enough to go on; do not wait for a slow writer to fill it all
    }
    return 0;
}

int PipeRead(burn::burn_source* s, unsigned char* out, int size) {
    auto& d = *static_cast<PipeSourceData*>(s->data);
    int done = 0;
    // Returns fewer than size bytes only at end of pipe, and -1 on a read error; bytes still
    // buffered are served even after eof is set.
    while (done < size) {
        if (d.pos == d.len) {
            if (d.eof)
                break;
            if (Refill(d) < 0)
                return -1;
            if (d.len == 0)
                break;
        }
        size_t n = std::min<size_t>(static_cast<size_t>(size - done), d.len - d.pos);
        std::memcpy(out + done, d.buffer.data() + d.pos, n);
        d.pos += n;
        done += static_cast<int>(n);
    }
    d.delivered += done;
    return done;
}

off_t PipeGetSize(burn::burn_source* s) {
    return static_cast<PipeSourceData*>(s->data)->size;
}

int PipeSetSize(burn::burn_source* s, off_t size) {
    static_cast<PipeSourceData*>(s->data)->size = size;
    return 1;
}

void PipeFree(burn::burn_source* s) {
    delete static_cast<PipeSourceData*>(s->data);
}

int PipeCancel(burn::burn_source*) {
    return 1;
}

}  // namespace

off_t PipeSourceDelivered(burn::burn_source* source) {
    return static_cast<PipeSourceData*>(source->data)->delivered;
}

bool PipeSourceFellShort(burn::burn_source* source) {
    auto& d = *static_cast<PipeSourceData*>(source->data);
    // eof is needed: a source still being read has delivered less than size without falling short.
    return d.eof && d.delivered < d.size;
}

BurnSourcePtr MakePipeSource(int fd, off_t size) {
    auto* data = new PipeSourceData;
    data->fd = fd;
    data->size = size;
    data->buffer.resize(1 << 20);
    // libburn frees the struct itself with free().
    auto* s = static_cast<burn::burn_source*>(std::calloc(1, sizeof(burn::burn_source)));
    if (!s) {
        delete data;
        throw std::bad_alloc();
    }
    s->refcount = 1;
    s->read = nullptr;
    s->get_size = PipeGetSize;
    s->set_size = PipeSetSize;
    s->free_data = PipeFree;
    s->data = data;
    s->version = 1;
    s->read_xt = PipeRead;
    s->cancel = PipeCancel;
    return BurnSourcePtr(s);
}

}  // namespace slidora
