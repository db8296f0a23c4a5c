// Walks the menus of an authored DVD (a VIDEO_TS folder's parent, or an ISO image) the way a player
// would, and checks they navigate as authored: the disc reaches the cover menu, its button opens slide 1,
// "next" walks every slide back to the cover, "previous" walks back from slide 2 (when there is one) to the
// cover, and every menu still shows its buttons long after its video has ended.
//
// Usage: slidora_dvdnav_walk PATH [SLIDES]
// Exit status 0 when every check holds; otherwise 1 with the reason on standard error.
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

// Seconds of player time a menu is watched after its video ended.
constexpr int kWatchSeconds = 30;
constexpr long kMaxBlocksPerMove = 200000;
constexpr auto kMaxWallTime = std::chrono::seconds(60);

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

    // Plays until a title-set menu's video has ended and its still holds; returns that menu's number.
    int playToMenuStill() {
        for (long blocks = 0; blocks < kMaxBlocksPerMove; ++blocks) {
            if (std::chrono::steady_clock::now() - started_ > kMaxWallTime)
                throw Failure("the walk took too long");
            int event = 0, len = 0;
            uint8_t* data = buf_;
            if (dvdnav_get_next_block(nav_, data, &event, &len) != DVDNAV_STATUS_OK)
                throw Failure(std::string("read error: ") + dvdnav_err_to_string(nav_));
            switch (event) {
                case DVDNAV_STILL_FRAME: {
                    const int length = reinterpret_cast<dvdnav_still_event_t*>(data)->length;
                    if (dvdnav_is_domain_vtsm(nav_)) {
                        stillLength_ = length;
                        return currentMenu();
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
    void watchMenu(int menu, int seconds) {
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
            int event = 0, len = 0;
            uint8_t* data = buf_;
            if (dvdnav_get_next_block(nav_, data, &event, &len) != DVDNAV_STATUS_OK)
                throw Failure(std::string("read error: ") + dvdnav_err_to_string(nav_));
            if (event == DVDNAV_STOP)
                throw Failure("menu " + std::to_string(menu) + " stopped the disc after its video ended");
            if (event == DVDNAV_STILL_FRAME) {
                length = reinterpret_cast<dvdnav_still_event_t*>(data)->length;
                if (length == 0xff && events > 50)
                    break;
            } else if (event == DVDNAV_WAIT) {
                dvdnav_wait_skip(nav_);
            } else if (event == DVDNAV_BLOCK_OK || event == DVDNAV_NAV_PACKET) {
                // Video played again: a menu holding its picture must not restart or move on.
                if (currentMenu() != menu || !dvdnav_is_domain_vtsm(nav_))
                    throw Failure("menu " + std::to_string(menu) + " moved on by itself");
            }
        }
        if (!dvdnav_is_domain_vtsm(nav_) || currentMenu() != menu)
            throw Failure("menu " + std::to_string(menu) + " did not hold its picture");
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

    void activate(int button) {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        if (dvdnav_button_select_and_activate(nav_, pci, button) != DVDNAV_STATUS_OK)
            throw Failure("cannot activate button " + std::to_string(button) + ": " +
                          dvdnav_err_to_string(nav_));
    }

    int currentMenu() {
        int32_t title = 0, pgcn = 0, pgn = 0;
        if (dvdnav_current_title_program(nav_, &title, &pgcn, &pgn) != DVDNAV_STATUS_OK)
            return -1;
        return title == 0 ? pgcn : -1;
    }

    int stillLength() const { return stillLength_; }

  private:
    dvdnav_t* nav_ = nullptr;
    uint8_t buf_[DVD_VIDEO_LB_LEN];
    int stillLength_ = -1;
    std::chrono::steady_clock::time_point started_;
};

bool Inside(const ButtonBox& b, int x, int y) {
    return b.x0 <= x && x <= b.x1 && b.y0 <= y && y <= b.y1;
}

// Checks the menu just reached: its number, its buttons (count and where they lie) and that it holds.
void CheckMenu(Walker& w, int menu, int slides) {
    const int reached = w.playToMenuStill();
    if (reached != menu)
        throw Failure("expected menu " + std::to_string(menu) + ", reached " + std::to_string(reached));
    w.watchMenu(menu, kWatchSeconds);
    const std::vector<ButtonBox> b = w.buttons();
    std::string where = "menu " + std::to_string(menu);
    if (menu == 1) {
        if (b.size() != 1 || !Inside(b[0], 235, 70))
            throw Failure(where + ": expected the Play button around (235, 70)");
    } else if (slides == 1) {
        if (b.size() != 1 || !Inside(b[0], 45, 415))
            throw Failure(where + ": expected only the previous button around (45, 415)");
    } else if (b.size() != 2 || !Inside(b[0], 675, 415) || !Inside(b[1], 45, 415)) {
        throw Failure(where + ": expected next (675, 415) then previous (45, 415)");
    }
    std::printf("menu %d: %zu button(s), still %s\n", menu, b.size(),
                w.stillLength() == 0xff ? "endless" : std::to_string(w.stillLength()).c_str());
}

int CountSlides(Walker& w) {
    // Without a stated count, "next" from slide 1 is followed until it returns to the cover.
    int menu = w.playToMenuStill();
    int slides = 0;
    while (menu != 1) {
        ++slides;
        if (slides > 999)
            throw Failure("no way back to the cover");
        w.activate(1);
        menu = w.playToMenuStill();
    }
    return slides;
}

void Walk(const std::string& path, int slides) {
    if (slides <= 0) {
        Walker counter(path);
        if (counter.playToMenuStill() != 1)
            throw Failure("the disc does not reach the cover menu first");
        counter.activate(1);
        slides = CountSlides(counter);
        if (slides == 0)
            throw Failure("the cover leads to no slide");
    }
    Walker w(path);
    CheckMenu(w, 1, slides);
    w.activate(1);  // Play
    for (int k = 1; k <= slides; ++k) {
        CheckMenu(w, k + 1, slides);
        w.activate(1);  // next, or previous (to the cover) when there is only one slide
    }
    CheckMenu(w, 1, slides);
    if (slides >= 2) {
        w.activate(1);
        CheckMenu(w, 2, slides);
        w.activate(1);
        CheckMenu(w, 3, slides);
        w.activate(2);  // previous
        CheckMenu(w, 2, slides);
        w.activate(2);  // previous from slide 1 is the cover
        CheckMenu(w, 1, slides);
    }
    std::printf("walked %d slide(s)\n", slides);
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
