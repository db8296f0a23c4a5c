#include "pulse_server.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "child_process.h"

namespace slidora::test {

namespace {
bool CanConnect(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}
}  // namespace

PulseServer::PulseServer(int frequency, int rate) : frequency_(frequency) {
    char pattern[] = "/tmp/slidora-pulse-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a runtime folder for PulseAudio");
    folder_ = pattern;
    const std::string socket = folder_ + "/native";
    address_ = "unix:" + socket;
    // --system=no with a private HOME and runtime path: as root it only warns, and it never meets the
    // user's own server. The tone is a sine played into a silent sink whose monitor is remapped into an
    // ordinary source: unlike the sine source module, it delivers in real time.
    pid_ = StartChild({"env", "HOME=" + folder_, "XDG_RUNTIME_DIR=" + folder_,
                       "PULSE_RUNTIME_PATH=" + folder_, "PULSE_STATE_PATH=" + folder_,
                       "XDG_CONFIG_HOME=" + folder_, "pulseaudio", "--daemonize=no", "--system=no", "-n",
                       "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                       "--load=module-null-sink sink_name=silent channels=1 rate=" + std::to_string(rate),
                       "--load=module-sine sink=silent frequency=" + std::to_string(frequency),
                       "--load=module-remap-source master=silent.monitor source_name=tone"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!CanConnect(socket)) {
        if (std::chrono::steady_clock::now() > deadline) {
            StopChild(pid_);
            std::filesystem::remove_all(folder_);
            throw std::runtime_error("PulseAudio did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The silent sink renders in blocks as long as its clients allow, two seconds when nobody asks for
    // less: a low-latency listener on its monitor keeps the tone flowing in real time, as a device does.
    // The first long block must pass before recordings start.
    keeper_ =
        StartChild({"env", "PULSE_SERVER=" + address_, "parec", "-d", "silent.monitor", "--latency-msec=20"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
}

PulseServer::~PulseServer() {
    if (keeper_ > 0)
        StopChild(keeper_);
    StopChild(pid_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void PulseServer::exportServer() const {
    setenv("PULSE_SERVER", address_.c_str(), 1);
}

}  // namespace slidora::test
