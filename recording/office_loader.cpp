#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "exit_cleanup.h"
#include "office_api.h"

namespace slidora {

namespace {

std::string ProgramDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// The module stays loaded for the rest of the process: the office libraries it pulls in keep
// process-wide state that is not made to be unloaded.
CreatePresentationOfficeFn LoadModule() {
    const char* overridePath = getenv("SLIDORA_UNO_MODULE");
    const std::string path =
        (overridePath && *overridePath) ? overridePath : ProgramDir() + "/" + kOfficeModuleName;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load the LibreOffice module: " + std::string(why ? why : path));
    }
    auto fn = reinterpret_cast<CreatePresentationOfficeFn>(dlsym(handle, kCreatePresentationOfficeSymbol));
    if (!fn)
        throw std::runtime_error("the LibreOffice module " + path + " has no entry point");
    // The office's process group goes on the program's list of things to end on a signal.
    using UseExitCleanupFn = void (*)(const ExitCleanupHooks*);
    if (auto use = reinterpret_cast<UseExitCleanupFn>(dlsym(handle, "SlidoraUseExitCleanup"))) {
        const ExitCleanupHooks hooks = ActiveExitCleanupHooks();
        use(&hooks);
    }
    return fn;
}

}  // namespace

std::unique_ptr<PresentationOffice> StartPresentationOffice(const OfficeEnvironment& environment) {
    static CreatePresentationOfficeFn create = nullptr;
    if (!create)
        create = LoadModule();
    std::string error;
    std::unique_ptr<PresentationOffice> office(create(environment, &error));
    if (!office)
        throw std::runtime_error(error.empty() ? "LibreOffice could not be started" : error);
    return office;
}

}  // namespace slidora
