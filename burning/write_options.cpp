#include "write_options.h"

#include <memory>
#include <stdexcept>

namespace slidora {
namespace {

struct MultiCapsFree {
    void operator()(burn::burn_multi_caps* caps) const { burn::burn_disc_free_multi_caps(&caps); }
};

// Leaving a disc open only means something where the medium can take another session; an image file or
// a DVD-ROM-like medium is always closed.
bool KeepsDiscOpen(burn::burn_drive* drive, const WriteOptions& options) {
    if (options.finalize)
        return false;
    burn::burn_multi_caps* raw = nullptr;
    auto type = options.writeMode == kWriteModeDiscAtOnce ? burn::BURN_WRITE_SAO : burn::BURN_WRITE_TAO;
    bool known = burn::burn_disc_get_multi_caps(drive, type, &raw, 0) > 0;
    std::unique_ptr<burn::burn_multi_caps, MultiCapsFree> caps(raw);
    return known && caps && caps->multi_session == 1;
}

}  // namespace

BurnWriteOptsPtr MakeBurnWriteOpts(burn::burn_drive* drive, const WriteOptions& options) {
    BurnWriteOptsPtr opts(burn::burn_write_opts_new(drive));
    if (!opts)
        throw std::runtime_error("The write options cannot be made.");
    burn::burn_write_opts_set_simulate(opts.get(), options.testWrite ? 1 : 0);
    burn::burn_write_opts_set_underrun_proof(opts.get(), options.bufferProtection ? 1 : 0);
    burn::burn_write_opts_set_multi(opts.get(), KeepsDiscOpen(drive, options) ? 1 : 0);
    burn::burn_write_opts_set_stdio_fsync(opts.get(), 1);  // one sync at the end, before the rename
    if (options.writeMode == kWriteModeDiscAtOnce)
        burn::burn_write_opts_set_write_type(opts.get(), burn::BURN_WRITE_SAO, burn::BURN_BLOCK_SAO);
    else
        burn::burn_write_opts_set_write_type(opts.get(), burn::BURN_WRITE_TAO, burn::BURN_BLOCK_MODE1);
    return opts;
}

}  // namespace slidora
