// Walks the menus of an authored DVD (a VIDEO_TS folder's parent, or an ISO image) the way a player
// would, following buttons only: it assumes no menu numbers or title sets, so any layout the authoring
// chooses is judged by what a player reaches. Checks: the disc reaches the cover menu with one button,
// "Play" opens slide 1, "next" walks distinct slide menus back to the cover, "previous" walks the whole
// chain back from the last slide to the cover, and every menu still shows its buttons long after its video
// has ended.
//
// Usage: slidora_dvdnav_walk PATH [SLIDES]
// Prints one line per slide in order ("slide K: title set T menu M, length L ms, ..."). Exit status 0
// when every check holds; otherwise 1 with the reason on standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <dvdnav/dvdnav.h>

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ButtonBox {
    int x0, y0, x1, y1;
};

// Where a menu lies on the disc: its title set and program chain. Only compared, never assumed.
struct MenuId {
    int titleSet = -1;
    int pgc = -1;
    bool operator==(const MenuId& o) const { return titleSet == o.titleSet && pgc == o.pgc; }
    std::string text() const {
        return "title set " + std::to_string(titleSet) + " menu " + std::to_string(pgc);
    }
};

struct Visit {
    MenuId id;
    long long lengthMs = 0;  // the menu's own video, from its program chain
    std::vector<ButtonBox> buttons;
};

// Seconds of player time a menu is watched after its video ended.
constexpr int kWatchSeconds = 30;
constexpr long kMaxBlocksPerMove = 200000;
constexpr auto kMaxWallTime = std::chrono::seconds(120);
constexpr int kMaxSlides = 20000;

class Walker {
  public:
    explicit Walker(const std::string& path) {
        if (dvdnav_open(&nav_, path.c_str()) != DVDNAV_STATUS_OK)
            throw Failure("cannot open " + path);
        dvdnav_set_readahead_flag(nav_, 1);
        dvdnav_set_PGC_positioning_flag(nav_, 1);
        started_ = std::chrono::steady_clock::now();
    }
    ~Walker() { dvdnav_close(nav_); }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // Plays until a title-set menu's video has ended and its still holds; returns that menu.
    MenuId playToMenuStill() {
        for (long blocks = 0; blocks < kMaxBlocksPerMove; ++blocks) {
            if (std::chrono::steady_clock::now() - started_ > kMaxWallTime)
                throw Failure("the walk took too long");
            int event = 0;
            uint8_t* data = next(&event);
            switch (event) {
                case DVDNAV_STILL_FRAME: {
                    const int length = reinterpret_cast<dvdnav_still_event_t*>(data)->length;
                    if (dvdnav_is_domain_vtsm(nav_)) {
                        stillLength_ = length;
                        return current();
                    }
                    dvdnav_still_skip(nav_);  // a still outside the menus just elapses
                    break;
                }
                case DVDNAV_WAIT:
                    dvdnav_wait_skip(nav_);
                    break;
                case DVDNAV_STOP:
                    throw Failure("playback stopped before a menu held its picture");
                default:
                    break;
            }
        }
        throw Failure("no menu still within the block limit");
    }

    // Lets player time pass on the current menu: finite stills elapse, an endless one stays. The menu must
    // still be there with its buttons afterwards.
    void watchMenu(const MenuId& menu, int seconds) {
        int remaining = seconds;
        int length = stillLength_;
        for (int events = 0; events < 1000; ++events) {
            if (length != 0xff) {
                if (length > remaining)
                    break;
                remaining -= length;
                dvdnav_still_skip(nav_);
                length = -1;
            }
            int event = 0;
            uint8_t* data = next(&event);
            if (event == DVDNAV_STOP)
                throw Failure(menu.text() + " stopped the disc after its video ended");
            if (event == DVDNAV_STILL_FRAME) {
                length = reinterpret_cast<dvdnav_still_event_t*>(data)->length;
                if (length == 0xff && events > 50)
                    break;
            } else if (event == DVDNAV_WAIT) {
                dvdnav_wait_skip(nav_);
            } else if (event == DVDNAV_BLOCK_OK || event == DVDNAV_NAV_PACKET) {
                // Video played again: a menu holding its picture must not restart or move on.
                if (!dvdnav_is_domain_vtsm(nav_) || !(current() == menu))
                    throw Failure(menu.text() + " moved on by itself");
            }
        }
        if (!dvdnav_is_domain_vtsm(nav_) || !(current() == menu))
            throw Failure(menu.text() + " did not hold its picture");
    }

    // Plays to the next menu, watches it hold, and reads its buttons.
    Visit arrive() {
        Visit v;
        v.id = playToMenuStill();
        v.lengthMs = pgcLengthTicks_ / 90;
        watchMenu(v.id, kWatchSeconds);
        v.buttons = buttons();
        return v;
    }

    void activate(int button) {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        if (dvdnav_button_select_and_activate(nav_, pci, button) != DVDNAV_STATUS_OK)
            throw Failure("cannot activate button " + std::to_string(button) + ": " +
                          dvdnav_err_to_string(nav_));
    }

    int stillLength() const { return stillLength_; }

  private:
    uint8_t* next(int* event) {
        int len = 0;
        uint8_t* data = buf_;
        if (dvdnav_get_next_block(nav_, data, event, &len) != DVDNAV_STATUS_OK)
            throw Failure(std::string("read error: ") + dvdnav_err_to_string(nav_));
        if (*event == DVDNAV_VTS_CHANGE)
            titleSet_ = reinterpret_cast<dvdnav_vts_change_event_t*>(data)->new_vtsN;
        else if (*event == DVDNAV_CELL_CHANGE)
            pgcLengthTicks_ = reinterpret_cast<dvdnav_cell_change_event_t*>(data)->pgc_length;
        return data;
    }

    MenuId current() {
        int32_t title = 0, pgcn = 0, pgn = 0;
        if (dvdnav_current_title_program(nav_, &title, &pgcn, &pgn) != DVDNAV_STATUS_OK || title != 0)
            return {};
        return {titleSet_, pgcn};
    }

    std::vector<ButtonBox> buttons() {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        std::vector<ButtonBox> out;
        if (!pci || (pci->hli.hl_gi.hli_ss & 3) == 0)
            return out;
        for (int i = 0; i < (pci->hli.hl_gi.btn_ns & 0x3f); ++i) {
            const btni_t& b = pci->hli.btnit[i];
            out.push_back({int(b.x_start), int(b.y_start), int(b.x_end), int(b.y_end)});
        }
        return out;
    }

    dvdnav_t* nav_ = nullptr;
    uint8_t buf_[DVD_VIDEO_LB_LEN];
    int stillLength_ = -1;
    int titleSet_ = -1;
    int64_t pgcLengthTicks_ = 0;
    std::chrono::steady_clock::time_point started_;
};

bool Inside(const ButtonBox& b, int x, int y) {
    return b.x0 <= x && x <= b.x1 && b.y0 <= y && y <= b.y1;
}

bool IsCover(const Visit& v) {
    return v.buttons.size() == 1 && Inside(v.buttons[0], 235, 70);
}

// A slide menu: "next" (675, 415) then "previous" (45, 415), or only "previous" on a deck of one slide.
void CheckSlideButtons(const Visit& v, int k) {
    const auto& b = v.buttons;
    const bool both = b.size() == 2 && Inside(b[0], 675, 415) && Inside(b[1], 45, 415);
    const bool previousOnly = b.size() == 1 && Inside(b[0], 45, 415);
    if (!both && !previousOnly)
        throw Failure("slide " + std::to_string(k) + " (" + v.id.text() +
                      "): expected next (675, 415) then previous (45, 415)");
}

void ExpectAt(const Visit& reached, const MenuId& expected, const std::string& how) {
    if (!(reached.id == expected))
        throw Failure(how + " reached " + reached.id.text() + " instead of " + expected.text());
}

void Walk(const std::string& path, int expectedSlides) {
    Walker w(path);
    const Visit cover = w.arrive();
    if (!IsCover(cover))
        throw Failure("the disc does not reach the cover menu with its Play button (110..360, 50..90) first");

    // Forward: Play, then "next" until the cover comes back.
    std::vector<Visit> slides;
    w.activate(1);
    for (Visit v = w.arrive(); !(v.id == cover.id); v = w.arrive()) {
        const int k = int(slides.size()) + 1;
        if (k > kMaxSlides)
            throw Failure("no way back to the cover");
        for (const Visit& seen : slides)
            if (seen.id == v.id)
                throw Failure("slide " + std::to_string(k) + " is " + v.id.text() +
                              " again, seen as an earlier slide");
        CheckSlideButtons(v, k);
        std::printf("slide %d: %s, length %lld ms, %zu button(s), still %s\n", k, v.id.text().c_str(),
                    v.lengthMs, v.buttons.size(),
                    w.stillLength() == 0xff ? "endless" : std::to_string(w.stillLength()).c_str());
        slides.push_back(v);
        w.activate(1);  // next, or previous (to the cover) on a deck of one slide
    }
    if (slides.empty())
        throw Failure("the cover leads to no slide");
    if (expectedSlides > 0 && int(slides.size()) != expectedSlides)
        throw Failure("walked " + std::to_string(slides.size()) + " slides, expected " +
                      std::to_string(expectedSlides));
    for (size_t i = 0; i < slides.size(); ++i)
        if (slides[i].buttons.size() != (slides.size() == 1 ? 1u : 2u))
            throw Failure("slide " + std::to_string(i + 1) + " has the wrong number of buttons");

    // Backward: out to the last slide again by "next", then "previous" all the way to the cover.
    if (slides.size() >= 2) {
        w.activate(1);
        ExpectAt(w.arrive(), slides[0].id, "Play");
        for (size_t k = 1; k < slides.size(); ++k) {
            w.activate(1);
            ExpectAt(w.arrive(), slides[k].id, "next from slide " + std::to_string(k));
        }
        for (size_t k = slides.size() - 1; k >= 1; --k) {
            w.activate(2);
            ExpectAt(w.arrive(), slides[k - 1].id, "previous from slide " + std::to_string(k + 1));
        }
        w.activate(2);
        ExpectAt(w.arrive(), cover.id, "previous from slide 1");
    }
    std::printf("walked %zu slide(s)\n", slides.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s PATH [SLIDES]\n", argv[0]);
        return 2;
    }
    try {
        Walk(argv[1], argc == 3 ? std::atoi(argv[2]) : 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "walk failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
